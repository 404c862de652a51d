#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench/) and prints their figures: the steady-state CPU and
# memory of the program beside an empty Qt window, the cost of one update tick, of a log-window
# refresh and of one telemetry pass. Everything runs in a private desktop session (Xvfb, D-Bus,
# keyring, temporary HOME) and is stopped again at the end. The steady state needs the reference
# portal on port 8765 (the program's compiled-in address): when that port is taken, it says so and
# stops. TRELVIK_BENCH_SECONDS sets the length of the steady-state measurement (default 30).
# Figures only; nothing here passes or fails on a timing.
set -euo pipefail
cd "$(dirname "$0")/.."

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/8765") 2>/dev/null; }
if port_in_use; then
    echo "Port 8765 is in use (another portal or test run?). The steady-state benchmark starts its own" >&2
    echo "reference portal there; run scripts/bench.sh again when the port is free." >&2
    exit 3
fi

./scripts/install-deps.sh
# The program's portal address is compiled in: a copy built for an https portal first, then the
# build for the http one (only what reads the address is built again).
configure() {
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVIK_BUILD_TESTS=OFF \
        -DTRELVIK_BUILD_BENCH=ON -DTRELVIK_PORTAL_URL="$1" >/dev/null
}
configure https://127.0.0.1:8765
cmake --build build-bench --target trelvik-telemetrie
cp build-bench/bin/trelvik-telemetrie build-bench/bin/trelvik-telemetrie-https
configure http://127.0.0.1:8765
cmake --build build-bench
./scripts/test-session.sh bench/run_all.sh build-bench/bin "$PWD/build-bench/bench-results"
echo
echo "Raw output of each benchmark: build-bench/bench-results/"
