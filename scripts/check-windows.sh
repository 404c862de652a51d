#!/usr/bin/env bash
# Compiles the Windows backends and the portable platform code they use with the mingw-w64 cross
# compiler (syntax and type check only), so that they cannot rot unseen on a Linux-only build machine.
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=x86_64-w64-mingw32-g++-posix
status=0
shopt -s nullglob
for source in src/platform/*.cpp src/platform/windows/*.cpp; do
    if ! "$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -DUNICODE -D_UNICODE \
        -Isrc "$source"; then
        status=1
    fi
done
[ $status -eq 0 ] && echo "Windows-Backends: übersetzbar"
exit $status
