#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for SECONDS (default 60). Every target starts from its committed seeds in
# fuzz/corpus/<target>, copied into build-fuzz/corpus/<target>, where new inputs collect between runs.
# Prints the executions per target; exits non-zero when any target found something.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(keyvalues config answer telemetry frames hotkey)

./scripts/install-deps.sh
build=build-fuzz
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_DEBUG="" \
    -DTRELVIK_BUILD_TESTS=OFF -DTRELVIK_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --target trelvik_fuzz

# Nothing here needs a display; the hotkey target links Qt Widgets all the same.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"

failed=0
summary=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    artifacts="$PWD/$build/artifacts/$target/"
    log="$build/fuzz-$target.log"
    mkdir -p "$corpus" "$artifacts"
    cp fuzz/corpus/"$target"/* "$corpus"/
    status=0
    "$build/fuzz/fuzz_$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
        -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        summary+=("$(printf '%-10s %12s executions  ok' "$target" "${runs:-?}")")
    else
        failed=1
        found=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        summary+=("$(printf '%-10s %12s executions  FOUND: %s (log: %s)' "$target" "${runs:-?}" \
            "${found:-exit code $status, no input written}" "$log")")
        tail -n 40 "$log" >&2
    fi
done
printf '%s\n' "${summary[@]}"
exit "$failed"
