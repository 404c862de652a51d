#!/usr/bin/env bash
# The Windows stage of ./test.sh: cross-builds the program, the game simulator and the tests of the
# Windows code (scripts/build-windows.sh, one build for tests and zip), then runs under Wine on a
# private display (scripts/test-session.sh) the Windows tests and the unpacked zip end to end.
# Without a Windows Qt (scripts/windows-qt.sh) it says so in one line and passes.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--in-session" ]; then
    # A Wine prefix of its own in the session's temporary home; its first start sets it up.
    export WINEPREFIX="$HOME/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot --init >/dev/null 2>&1
    # One wineserver for the whole stage instead of one per program start.
    wineserver --persistent=60
    trap 'wineserver --kill 2>/dev/null || true' EXIT
    ctest --test-dir build-windows --output-on-failure
    exit 0
fi

if ! reason=$(./scripts/windows-qt.sh 2>&1 >/dev/null); then
    echo "Windows-Stufe übersprungen: $reason"
    exit 0
fi
start=$SECONDS
./scripts/build-windows.sh -DTRELVIK_BUILD_TESTS=ON
./scripts/test-session.sh "$PWD/scripts/test-windows.sh" --in-session
echo "Windows-Stufe: $((SECONDS - start)) s"
