#!/usr/bin/env bash
# Builds a Release build into build/ and starts the program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVIK_BUILD_TESTS=OFF >/dev/null
cmake --build build
exec ./build/bin/trelvik-telemetrie
