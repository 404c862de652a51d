#!/usr/bin/env bash
# Runs every benchmark and prints a table of the figures. Meant to run inside
# scripts/test-session.sh (display, D-Bus, keyring, temporary HOME); scripts/bench.sh does that.
# Usage: bench/run_all.sh BIN_DIR RESULTS_DIR
set -euo pipefail

bin=$(cd "$1" && pwd)
results=$2
here=$(cd "$(dirname "$0")" && pwd)
seconds=${TRELVIK_BENCH_SECONDS:-30}
mkdir -p "$results"
rm -f "$results"/*.out "$results/figures.txt"

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

# The programs log to standard output as the program does; only their figures are shown here.
run() {  # run NAME COMMAND...
    local name=$1
    shift
    echo "== $name"
    if ! "$@" >"$results/$name.out" 2>&1; then
        echo "$name failed; its output:" >&2
        tail -n 30 "$results/$name.out" >&2
        return 1
    fi
    grep -v -e '^\[20' -e '^FIGURE ' -e '^dbus-daemon' "$results/$name.out" || true
}

# A benchmark that fails leaves its figures out of the table; the others still run.
failed=()
run credential_read "$bin/bench_credential_read" --reads 300 || failed+=(credential_read)
run telemetry_pass "$bin/bench_telemetry_pass" || failed+=(telemetry_pass)
run tick "$bin/bench_tick" || failed+=(tick)

socket="$XDG_RUNTIME_DIR/discord-ipc-bench"
"$bin/bench_discord_peer" "$socket" >"$results/discord_peer.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
run tick_discord "$bin/bench_tick" --discord "$socket" || failed+=(tick_discord)
sed -i 's/^FIGURE tick\./FIGURE tick_discord./' "$results/tick_discord.out"

run log_viewer "$bin/bench_log_viewer" || failed+=(log_viewer)
run steady_http "$here/steady_state.sh" "$bin" "$seconds" 5 http || failed+=(steady_http)
if [ -x "$bin/trelvik-telemetrie-https" ]; then
    run steady_https "$here/steady_state.sh" "$bin" "$seconds" 5 https "$bin/trelvik-telemetrie-https" ||
        failed+=(steady_https)
fi

cat "$results"/*.out | grep '^FIGURE ' >"$results/figures.txt" || true
awk '
    { value[$2] = $3 }
    function v(key) { return (key in value) ? value[key] : "-" }
    function row(label, a, b, c, target) {
        printf "| %-46s | %14s | %14s | %14s | %-20s |\n", label, a, b, c, target
    }
    function ticks(label, key) { row(label, v(key ".median"), v(key ".p99"), "", "median < 100") }
    END {
        l = "log_refresh."
        print ""
        row("Figure", "value", "", "", "target")
        rule = "--------------"
        row("----------------------------------------------", rule, rule, rule, "--------------------")
        split("https http", schemes, " ")
        for (i = 1; i <= 2; i++) {
            s = "steady_" schemes[i] "."; n = schemes[i] " portal"
            row(n ", CPU % of a core, all counted", v(s "total.cpu_percent"), "", "",
                i == 1 ? "<= 0.3" : "")
            row(n ", CPU %: program / keyring / bus", v(s "program.cpu_percent"), v(s "keyring.cpu_percent"),
                v(s "bus.cpu_percent"), "")
            row(n ", CPU % of the bare window", v(s "bare.cpu_percent"), "", "", "")
            row(n ", Private_Dirty MiB: prog / bare / x", v(s "program.private_mib"), v(s "bare.private_mib"),
                v(s "private_ratio"), i == 1 ? "ratio <= 2" : "")
            row(n ", wake-ups per second, all threads", v(s "program.wakeups_per_s"), "", "",
                i == 1 ? "<= 25" : "")
            row(n ", VmRSS MiB: program / bare", v(s "program.rss_mib"), v(s "bare.rss_mib"), "", "")
            row(n ", connections / uploads", v(s "connections"), v(s "uploads"), "",
                i == 1 ? "one connection" : "")
        }
        ticks("tick us, job unchanged: median / p99", "tick.unchanged")
        ticks("tick us, values change: median / p99", "tick.changing_each_10th")
        ticks("tick us, Discord connected: median / p99", "tick_discord.unchanged")
        split("1MiB 10MiB 50MiB", sizes, " ")
        for (i = 1; i <= 3; i++) {
            k = l sizes[i]
            row("log refresh us, " sizes[i] ": same / +1 line / worst", v(k ".unchanged.median"),
                v(k ".one_line_appended.median"), v(k ".one_line_appended.max"), "same for every size")
        }
        row("log first load ms: 1 / 10 / 50 MiB", v(l "1MiB.first_load"), v(l "10MiB.first_load"),
            v(l "50MiB.first_load"), "")
        row("telemetry pass us: median / p99", v("telemetry_pass.median"), v("telemetry_pass.p99"), "", "")
        row("key read from the store us: median / p99", v("credential_read.median"), v("credential_read.p99"),
            "", "once per change")
    }' "$results/figures.txt"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed, so missing from the table: ${failed[*]}" >&2
    exit 1
fi
