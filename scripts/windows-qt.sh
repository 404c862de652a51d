#!/usr/bin/env bash
# Prints the folder of the Windows Qt for the cross build (the prefix with lib/cmake/Qt6 in it) and
# exits 0; exits 1 with one line on standard error saying why there is none. Where it looks:
#   1. TRELVIK_WINDOWS_QT: an unpacked folder or the tarball;
#   2. the tarball in shared/windows/ beside the checkout (../shared/windows/ from the repository's
#      top), and for a git worktree also beside the main checkout it belongs to.
# A tarball is unpacked once into a cache outside the checkout:
# ${TRELVIK_CACHE:-${XDG_CACHE_HOME:-~/.cache}/trelvik-telemetrie}/windows-qt/<tarball name>/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
pattern='qt-*-win64-mingw.tar.xz'

prefix_in() {
    local found
    found=$(find "$1" -maxdepth 5 -path '*/lib/cmake/Qt6/qt.toolchain.cmake' -print -quit 2>/dev/null)
    [ -n "$found" ] || { echo "$1 enthält kein Qt für Windows (lib/cmake/Qt6 fehlt)" >&2; return 1; }
    (cd "$(dirname "$found")/../../.." && pwd)
}

unpack() {
    local tarball=$1 cache name target
    cache=${TRELVIK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/trelvik-telemetrie}/windows-qt
    name=$(basename "$tarball" .tar.xz)
    target=$cache/$name
    # A folder is complete only once its stamp names the tarball's size and time; a run cut short
    # leaves none and is unpacked again.
    local stamp
    stamp=$(stat -c '%s %Y' "$tarball")
    if [ ! -f "$target/.unpacked" ] || [ "$(cat "$target/.unpacked")" != "$stamp" ]; then
        rm -rf "$target" "$target.part"
        mkdir -p "$target.part"
        tar -xJf "$tarball" -C "$target.part"
        echo "$stamp" >"$target.part/.unpacked"
        mv "$target.part" "$target"
    fi
    prefix_in "$target"
}

from_path() {
    if [ -d "$1" ]; then
        prefix_in "$1"
    elif [ -f "$1" ]; then
        unpack "$1"
    else
        echo "$1 gibt es nicht" >&2
        return 1
    fi
}

if [ -n "${TRELVIK_WINDOWS_QT:-}" ]; then
    from_path "$TRELVIK_WINDOWS_QT"
    exit
fi

candidates=("$repo/../shared/windows")
common=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
[ -n "$common" ] && candidates+=("$(dirname "$common")/../shared/windows")
for folder in "${candidates[@]}"; do
    for tarball in "$folder"/$pattern; do
        [ -f "$tarball" ] && { from_path "$(realpath "$tarball")"; exit; }
    done
done
echo "kein Qt für Windows: weder TRELVIK_WINDOWS_QT gesetzt noch $pattern in ../shared/windows/ neben dem Checkout" >&2
exit 1
