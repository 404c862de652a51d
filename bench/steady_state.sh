#!/usr/bin/env bash
# What the program costs the machine in its steady state, with a job running and Discord connected:
# its own CPU and memory, and the extra CPU of the desktop's keyring daemon and session bus that
# answer it (each measured first for as long without the program, then with it), beside a bare Qt
# window showing the status line (the floor) in the same run. Per thread of the program: wake-ups
# (context switches) and CPU. Meant to run inside scripts/test-session.sh, which gives the private
# display, D-Bus session, keyring and temporary HOME.
# Usage: bench/steady_state.sh BIN_DIR [SECONDS] [WARMUP_SECONDS] [http|https] [PROGRAM]
# PROGRAM (default BIN_DIR/trelvik-telemetrie) must be built for the scheme's portal address:
# http://127.0.0.1:PORT or https://127.0.0.1:PORT, PORT being TRELVIK_BENCH_PORT (default 8799).
# For https the portal gets a certificate of a test authority made here, which only the measured
# program trusts: it runs in a mount namespace of its own whose /etc/ssl/certs holds the system's
# authorities and this one (root, unshare).
set -euo pipefail

bin=$(cd "$1" && pwd)
seconds=${2:-30}
warmup=${3:-5}
scheme=${4:-http}
program=${5:-$bin/trelvik-telemetrie}
port=${TRELVIK_BENCH_PORT:-8799}
block=/dev/shm/SCSTelemetry
work=$(mktemp -d /tmp/trelvik-steady.XXXXXX)

pids=()
stop_all() {
    # Only what this script started, by process id, newest first.
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    pids=()
}
cleanup() {
    stop_all
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {  # fail MESSAGE [FILE]: the message and the tail of FILE, then exit 1
    echo "steady state: $1" >&2
    [ -n "${2:-}" ] && tail -n 40 "$2" >&2
    exit 1
}
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
wait_for() {  # wait_for TENTHS COMMAND...: true as soon as COMMAND succeeds
    local tries=$1 n
    shift
    for ((n = 0; n < tries; n++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The program's portal address is compiled in; someone else's portal would mix their traffic into
# our figures, and a second simulator would take over the block another one is writing.
if port_in_use; then
    echo "steady state: port $port is in use (another portal or test run?); try again when it is free" >&2
    exit 3
fi
if [ -e "$block" ]; then
    echo "steady state: $block exists (another game simulator running?); try again when it is gone" >&2
    exit 3
fi

portal_tls=()
run_program=("$program")
if [ "$scheme" = https ]; then
    tls="$work/tls"
    mkdir -p "$tls"
    (
        cd "$tls"
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Trelvik Bench CA" \
            -keyout ca.key -out ca.pem
        openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout portal.key -out portal.csr
        printf "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n" >portal.ext
        openssl x509 -req -in portal.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile portal.ext -out portal.pem
    ) >"$work/tls.out" 2>&1 || fail "no test certificates" "$work/tls.out"
    cp -rL /etc/ssl/certs "$work/certs"
    cp "$tls/ca.pem" "$work/certs/trelvik-bench-ca.pem"
    openssl rehash "$work/certs" >/dev/null 2>&1 || c_rehash "$work/certs" >/dev/null
    unshare --mount --propagation private true 2>/dev/null ||
        fail "https needs a mount namespace of its own (root, unshare)"
    portal_tls=(--tls-cert "$tls/portal.pem" --tls-key "$tls/portal.key")
    # exec keeps the process id: the figures below are read from it.
    run_program=(unshare --mount --propagation private sh -c \
        'mount --bind "$1" /etc/ssl/certs && exec "$2"' trust "$work/certs" "$program")
fi

"$bin/trelvik-devportal" --port "$port" --db "$work/portal.sqlite" "${portal_tls[@]}" >"$work/portal.out" 2>&1 &
pids+=($!)
wait_for 100 port_in_use || fail "the reference portal does not start" "$work/portal.out"

"$bin/trelvik-gamesim" --drive >"$work/gamesim.out" 2>&1 &
pids+=($!)
wait_for 50 test -e "$block" || fail "the game simulator does not start" "$work/gamesim.out"

socket="$XDG_RUNTIME_DIR/discord-ipc-0"
"$bin/bench_discord_peer" "$socket" >"$work/discord.out" 2>&1 &
pids+=($!)
wait_for 50 test -S "$socket" || fail "the Discord stand-in does not start" "$work/discord.out"

# A complete configuration: no folder chooser and no other prompt appears.
mkdir -p "$work/steam/config" "$work/ets2" "$HOME/Documents/Trelvik Telemetrie"
cat >"$work/steam/config/loginusers.vdf" <<'VDF'
"users"
{
	"76561199000000001"
	{
		"AccountName"		"demo_fahrer"
		"PersonaName"		"Demo Fahrer"
		"MostRecent"		"1"
	}
}
VDF
cat >"$HOME/Documents/Trelvik Telemetrie/config.json" <<JSON
{
    "steam_path": "$work/steam",
    "steam_id": "76561199000000001",
    "steam_name": "Demo Fahrer",
    "ets2_path": "$work/ets2",
    "ats_path": "notset",
    "afk_text": "/p",
    "afk_interval": 5,
    "afk_hotkey": "<"
}
JSON

# A program just linked has pages not yet written to the disk: mapped by one process, they would
# count as its private memory.
sync "$program" "$bin/bench_bare_window"
"$bin/bench_bare_window" --text >"$work/bare.out" 2>&1 &
bare_pid=$!
pids+=($bare_pid)

# The desktop's services the program asks: the Secret Service's owner and the bus itself.
owner_pid() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$1" 2>/dev/null |
        sed -n 's/^(uint32 \([0-9]*\),)$/\1/p' || true
}
keyring_pid=$(owner_pid org.freedesktop.secrets)
bus_pid=$(owner_pid org.freedesktop.DBus)
[ -n "$keyring_pid" ] || fail "no Secret Service on the session bus"
[ -n "$bus_pid" ] || fail "the session bus does not name its process"

# CPU time in nanoseconds of every thread of a process alive now (the scheduler's own account,
# finer than the clock ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }' || true; }
# One line per thread: id, wake-ups so far (voluntary and involuntary context switches), CPU ns, name.
threads() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v id="${task##*/}" -v cpu="$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)" \
            -v name="$(tr ' ' '_' <"$task/comm" 2>/dev/null)" \
            '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print id, n, cpu, name }' \
            "$task/status" 2>/dev/null || true
    done
}
now_ns() { date +%s%N; }

# Without the program: what the keyring and the bus spend anyway over the same time.
base_start_ns=$(now_ns) keyring_base_start=$(cpu_ns "$keyring_pid") bus_base_start=$(cpu_ns "$bus_pid")
sleep "$seconds"
base_end_ns=$(now_ns) keyring_base_end=$(cpu_ns "$keyring_pid") bus_base_end=$(cpu_ns "$bus_pid")

"${run_program[@]}" >"$work/program.out" 2>&1 &
program_pid=$!
pids+=($program_pid)

program_says() { grep -q -- "$1" "$work/program.out"; }
ready() { program_says "Discord Client verbunden" && program_says "Gespeichert. Trucky AuftragsID"; }
wait_for 300 ready || fail "no job running with Discord connected after 30 s" "$work/program.out"
sleep "$warmup"
for pid in "$program_pid" "$bare_pid"; do
    kill -0 "$pid" 2>/dev/null || fail "a measured process ended early" "$work/program.out"
done

uploads() { grep -c "Gespeichert. Trucky AuftragsID" "$work/program.out" || true; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

uploads_before=$(uploads)
threads "$program_pid" >"$work/threads.start"
start_ns=$(now_ns)
program_start=$(cpu_ns "$program_pid") bare_start=$(cpu_ns "$bare_pid")
keyring_start=$(cpu_ns "$keyring_pid") bus_start=$(cpu_ns "$bus_pid")
sleep "$seconds"
program_end=$(cpu_ns "$program_pid") bare_end=$(cpu_ns "$bare_pid")
keyring_end=$(cpu_ns "$keyring_pid") bus_end=$(cpu_ns "$bus_pid")
end_ns=$(now_ns)
threads "$program_pid" >"$work/threads.end"
uploads_after=$(uploads)
program_rss_end=$(rss_kib "$program_pid")
bare_rss_end=$(rss_kib "$bare_pid")
rollup_kib() { awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/smaps_rollup"; }
# TRELVIK_BENCH_SMAPS=folder keeps both processes' whole smaps, to see where private memory goes.
if [ -n "${TRELVIK_BENCH_SMAPS:-}" ]; then
    mkdir -p "$TRELVIK_BENCH_SMAPS"
    cp "/proc/$program_pid/smaps" "$TRELVIK_BENCH_SMAPS/program.smaps"
    cp "/proc/$bare_pid/smaps" "$TRELVIK_BENCH_SMAPS/bare.smaps"
fi
program_private=$(rollup_kib "$program_pid" Private_Dirty)
bare_private=$(rollup_kib "$bare_pid" Private_Dirty)
program_pss=$(rollup_kib "$program_pid" Pss)
bare_pss=$(rollup_kib "$bare_pid" Pss)
# Each request line of the portal ends with the client's address and port: one port, one connection.
connections=$(awk '$2 == "/Telemetry/telemetry.php" { print $NF }' "$work/portal.out" | sort -u | wc -l)

# TRELVIK_BENCH_PERF=file: afterwards, a sampling profile of the program over the same time (perf
# record with call graphs), for `perf report -i file`.
if [ -n "${TRELVIK_BENCH_PERF:-}" ]; then
    perf record -q -F ${TRELVIK_BENCH_PERF_HZ:-2000} ${TRELVIK_BENCH_PERF_ARGS:--g} -p "$program_pid" -o "$TRELVIK_BENCH_PERF" -- sleep "$seconds" >/dev/null 2>&1 ||
        echo "steady state: no profile (perf record failed)" >&2
fi
stop_all
echo "steady state ($scheme portal), ${seconds} s without the program, then ${seconds} s with it"
echo "$(( uploads_after - uploads_before )) uploads while measured"
# Per thread: wake-ups per second and CPU; a thread that started meanwhile counts from zero.
LC_ALL=C join -a2 -e0 -o '2.1,1.2,1.3,2.2,2.3,2.4' <(LC_ALL=C sort "$work/threads.start") \
    <(LC_ALL=C sort "$work/threads.end") |
    awk -v ns=$((end_ns - start_ns)) -v f="steady_$scheme" '
    BEGIN { printf "%-26s %12s %12s\n", "thread (id)", "wake-ups/s", "CPU %" }
    {
        wakes = $4 - $2; total_wakes += wakes
        printf "%-26s %12.1f %12.3f\n", $6 " (" $1 ")", wakes / ns * 1e9, ($5 - $3) / ns * 100
    }
    END {
        printf "%-26s %12.1f\n", "all threads", total_wakes / ns * 1e9
        printf "FIGURE %s.program.wakeups_per_s %.1f /s\n", f, total_wakes / ns * 1e9
    }'
awk -v p=$((program_end - program_start)) -v b=$((bare_end - bare_start)) \
    -v k=$((keyring_end - keyring_start)) -v u=$((bus_end - bus_start)) \
    -v kb=$((keyring_base_end - keyring_base_start)) -v ub=$((bus_base_end - bus_base_start)) \
    -v ns=$((end_ns - start_ns)) -v base_ns=$((base_end_ns - base_start_ns)) \
    -v pd="$program_private" -v bd="$bare_private" -v pp="$program_pss" -v bp="$bare_pss" \
    -v pr="$program_rss_end" -v br="$bare_rss_end" -v conns="$connections" -v all_uploads="$uploads_after" \
    -v f="steady_$scheme" 'BEGIN {
    # Per cent of one core: CPU time over wall time.
    program = p / ns * 100; bare = b / ns * 100
    keyring = k / ns * 100 - kb / base_ns * 100; bus = u / ns * 100 - ub / base_ns * 100
    total = program + keyring + bus
    printf "%-40s %12s %12s\n", "CPU, % of one core", "", "bare window"
    printf "%-40s %12.3f %12.3f\n", "program", program, bare
    printf "%-40s %12.3f   (%.3f with it, %.3f without)\n", "keyring daemon, extra", keyring, k / ns * 100, kb / base_ns * 100
    printf "%-40s %12.3f   (%.3f with it, %.3f without)\n", "session bus, extra", bus, u / ns * 100, ub / base_ns * 100
    printf "%-40s %12.3f\n", "everything counted", total
    printf "%-40s %12s %12s %8s\n", "memory, MiB", "program", "bare window", "ratio"
    printf "%-40s %12.1f %12.1f %8.2f\n", "private (Private_Dirty)", pd / 1024, bd / 1024, pd / bd
    printf "%-40s %12.1f %12.1f %8.2f\n", "PSS", pp / 1024, bp / 1024, pp / bp
    printf "%-40s %12.1f %12.1f %8.2f\n", "VmRSS", pr / 1024, br / 1024, pr / br
    printf "%-40s %12d   for %d uploads since the start\n", "portal connections", conns, all_uploads
    printf "FIGURE %s.total.cpu_percent %.3f %%\n", f, total
    printf "FIGURE %s.program.cpu_percent %.3f %%\n", f, program
    printf "FIGURE %s.keyring.cpu_percent %.3f %%\n", f, keyring
    printf "FIGURE %s.bus.cpu_percent %.3f %%\n", f, bus
    printf "FIGURE %s.bare.cpu_percent %.3f %%\n", f, bare
    printf "FIGURE %s.program.private_mib %.1f MiB\n", f, pd / 1024
    printf "FIGURE %s.bare.private_mib %.1f MiB\n", f, bd / 1024
    printf "FIGURE %s.private_ratio %.2f x\n", f, pd / bd
    printf "FIGURE %s.program.pss_mib %.1f MiB\n", f, pp / 1024
    printf "FIGURE %s.program.rss_mib %.1f MiB\n", f, pr / 1024
    printf "FIGURE %s.bare.rss_mib %.1f MiB\n", f, br / 1024
    printf "FIGURE %s.uploads %d count\n", f, all_uploads
    printf "FIGURE %s.connections %d count\n", f, conns
}'
echo "Discord stand-in: $(tail -n 1 "$work/discord.out")"
