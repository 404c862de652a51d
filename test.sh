#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs all tests in a
# private desktop session (Xvfb, D-Bus, Secret Service, temporary home folder).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRELVIK_SANITIZE=ON -DTRELVIK_WERROR=ON >/dev/null
cmake --build build-test
./scripts/check-windows.sh

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
./scripts/test-session.sh ctest --test-dir build-test --output-on-failure -j2

# The Windows program, cross-built and run under Wine: the tests of the Windows code and the zip.
./scripts/test-windows.sh

# A short run of every fuzz target: seeds and earlier findings stay checked, new inputs get a try.
./scripts/fuzz.sh 10

# The Debian package, built from a Release build in build-pkg/, unpacked and started. It costs a
# second build; TRELVIK_SKIP_PACKAGE=1 leaves it out of quick local runs.
if [ "${TRELVIK_SKIP_PACKAGE:-}" != 1 ]; then
    ./scripts/check-package.sh
fi
