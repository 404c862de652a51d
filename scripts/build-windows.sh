#!/usr/bin/env bash
# Cross-builds the program and the game simulator for Windows (mingw-w64 against the Windows Qt that
# scripts/windows-qt.sh finds) in build-windows/ and packs the installer
# build-windows/trelvik-telemetrie-<version>-win64-setup.exe and the portable
# build-windows/trelvik-telemetrie-<version>-win64.zip. Arguments go to CMake's configure step, e.g.
# -DTRELVIK_PORTAL_URL=https://portal.example; they stay in build-windows/CMakeCache.txt. A build
# that is to be signed names its certificate: -DTRELVIK_SIGN_PKCS12=file.p12 (or the environment
# variable of that name) and the password in TRELVIK_SIGN_PASSWORD or TRELVIK_SIGN_PASSWORD_FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
qt=$(./scripts/windows-qt.sh)
toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
# A tree configured against another Qt cannot change its toolchain; start it afresh.
if [ -f build-windows/CMakeCache.txt ] &&
    ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" build-windows/CMakeCache.txt; then
    rm -rf build-windows
fi
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVIK_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-posix.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "$@" >/dev/null
cmake --build build-windows
rm -f build-windows/trelvik-telemetrie-*-win64.zip build-windows/trelvik-telemetrie-*-win64-setup.exe
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd build-windows && cpack -G "ZIP;NSIS") >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
build-windows/sign-file.sh --status
ls build-windows/trelvik-telemetrie-*-win64.zip build-windows/trelvik-telemetrie-*-win64-setup.exe
