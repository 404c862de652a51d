#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench/) and prints their figures: what the program costs
# the machine in its steady state (its CPU, the keyring daemon's and the session bus's extra CPU,
# private memory and wake-ups per thread, beside a bare Qt window showing the status line), the cost
# of one update tick, of a log-window refresh and of one telemetry pass. Everything runs in a
# private desktop session (Xvfb, D-Bus, keyring, temporary HOME) and is stopped again at the end.
# The steady state starts its own reference portal on port 8799 (TRELVIK_BENCH_PORT), away from the
# port the tests use; when that port is taken, it says so and stops. TRELVIK_BENCH_SECONDS sets the
# length of each steady-state measurement (default 30; it runs once without the program and once
# with it, for an http and an https portal). Figures only; nothing here passes or fails on a timing.
set -euo pipefail
cd "$(dirname "$0")/.."

port=${TRELVIK_BENCH_PORT:-8799}
export TRELVIK_BENCH_PORT=$port
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
if port_in_use; then
    echo "Port $port is in use (another portal or benchmark?). The steady-state benchmark starts its own" >&2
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
configure "https://127.0.0.1:$port"
cmake --build build-bench --target trelvik-telemetrie
cp build-bench/bin/trelvik-telemetrie build-bench/bin/trelvik-telemetrie-https
configure "http://127.0.0.1:$port"
cmake --build build-bench
./scripts/test-session.sh bench/run_all.sh build-bench/bin "$PWD/build-bench/bench-results"
echo
echo "Raw output of each benchmark: build-bench/bench-results/"
