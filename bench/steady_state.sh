#!/usr/bin/env bash
# Steady-state cost of the program with a job running and Discord connected, beside an empty Qt
# window of the same size (the floor) in the same run. Meant to run inside scripts/test-session.sh,
# which gives the private display, D-Bus session, keyring and temporary HOME.
# Usage: bench/steady_state.sh BIN_DIR [SECONDS] [WARMUP_SECONDS] [http|https] [PROGRAM]
# PROGRAM (default BIN_DIR/trelvik-telemetrie) must be built for the scheme's portal address:
# http://127.0.0.1:8765 or https://127.0.0.1:8765. For https the portal gets a certificate of a
# test authority made here, which only the measured program trusts: it runs in a mount namespace of
# its own whose /etc/ssl/certs holds the system's authorities and this one (root, unshare).
set -euo pipefail

bin=$(cd "$1" && pwd)
seconds=${2:-30}
warmup=${3:-5}
scheme=${4:-http}
program=${5:-$bin/trelvik-telemetrie}
port=8765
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

"${run_program[@]}" >"$work/program.out" 2>&1 &
program_pid=$!
pids+=($program_pid)
"$bin/bench_bare_window" >"$work/bare.out" 2>&1 &
bare_pid=$!
pids+=($bare_pid)

program_says() { grep -q -- "$1" "$work/program.out"; }
ready() { program_says "Discord Client verbunden" && program_says "Gespeichert. Trucky AuftragsID"; }
wait_for 300 ready || fail "no job running with Discord connected after 30 s" "$work/program.out"
sleep "$warmup"
for pid in "$program_pid" "$bare_pid"; do
    kill -0 "$pid" 2>/dev/null || fail "a measured process ended early" "$work/program.out"
done

ticks_per_second=$(getconf CLK_TCK)
# utime + stime of all the process's threads, in clock ticks (the name in brackets may hold spaces).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
uploads() { grep -c "Gespeichert. Trucky AuftragsID" "$work/program.out" || true; }

uploads_before=$(uploads)
program_start=$(cpu_ticks "$program_pid")
bare_start=$(cpu_ticks "$bare_pid")
start_ns=$(date +%s%N)
program_rss_sum=0 bare_rss_sum=0 program_rss_max=0 bare_rss_max=0 samples=0
for ((s = 0; s < seconds; s++)); do
    sleep 1
    p=$(rss_kib "$program_pid") b=$(rss_kib "$bare_pid")
    program_rss_sum=$((program_rss_sum + p)) bare_rss_sum=$((bare_rss_sum + b)) samples=$((samples + 1))
    ((p > program_rss_max)) && program_rss_max=$p
    ((b > bare_rss_max)) && bare_rss_max=$b
done
program_end=$(cpu_ticks "$program_pid")
bare_end=$(cpu_ticks "$bare_pid")
end_ns=$(date +%s%N)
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
program_anon=$(rollup_kib "$program_pid" Anonymous)
bare_anon=$(rollup_kib "$bare_pid" Anonymous)
program_pss=$(rollup_kib "$program_pid" Pss)
bare_pss=$(rollup_kib "$bare_pid" Pss)
program_private=$(rollup_kib "$program_pid" Private_Dirty)
bare_private=$(rollup_kib "$bare_pid" Private_Dirty)
# Each request line of the portal ends with the client's address and port: one port, one connection.
connections=$(awk '$2 == "/Telemetry/telemetry.php" { print $NF }' "$work/portal.out" | sort -u | wc -l)
# Where the program's resident memory goes beyond the floor's: files (mostly shared libraries) that
# only the program maps, next to its anonymous memory (heap, stacks, relocated library data).
rss_by_file() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 } /^Rss:/ { if (name ~ /^\//) rss[name] += $2 }
         END { for (n in rss) print n, rss[n] }' "/proc/$1/smaps" | LC_ALL=C sort
}
rss_by_file "$program_pid" >"$work/program.files"
rss_by_file "$bare_pid" >"$work/bare.files"
LC_ALL=C join -v1 "$work/program.files" "$work/bare.files" | sort -k2,2nr >"$work/own.files"
own_files_kib=$(awk '{ s += $2 } END { print s + 0 }' "$work/own.files")

stop_all
awk -v pt=$((program_end - program_start)) -v bt=$((bare_end - bare_start)) -v hz="$ticks_per_second" \
    -v ns=$((end_ns - start_ns)) -v pr="$program_rss_end" -v br="$bare_rss_end" \
    -v pm="$program_rss_max" -v bm="$bare_rss_max" \
    -v pa=$((program_rss_sum / samples)) -v ba=$((bare_rss_sum / samples)) \
    -v uploads=$((uploads_after - uploads_before)) -v panon="$program_anon" -v banon="$bare_anon" \
    -v own="$own_files_kib" -v pp="$program_pss" -v bp="$bare_pss" -v pd="$program_private" \
    -v bd="$bare_private" -v conns="$connections" -v all_uploads="$uploads_after" \
    -v f="steady_$scheme" -v scheme="$scheme" 'BEGIN {
    wall = ns / 1e9
    pcpu = pt / hz / wall * 1000; bcpu = bt / hz / wall * 1000
    printf "steady state (%s portal) over %.1f s (clock tick %d ms), %d uploads meanwhile\n", scheme, wall, 1000 / hz, uploads
    printf "%-28s %12s %12s %10s\n", "", "program", "bare window", "ratio"
    printf "%-28s %12.2f %12.2f\n", "CPU ms per second", pcpu, bcpu
    printf "%-28s %11.3f%% %11.3f%%\n", "CPU, % of one core", pcpu / 10, bcpu / 10
    printf "%-28s %12.1f %12.1f %10.2f\n", "Private_Dirty, MiB", pd / 1024, bd / 1024, pd / bd
    printf "%-28s %12.1f %12.1f %10.2f\n", "Anonymous memory, MiB", panon / 1024, banon / 1024, panon / banon
    printf "%-28s %12.1f %12.1f %10.2f\n", "PSS, MiB", pp / 1024, bp / 1024, pp / bp
    printf "%-28s %12.1f %12.1f %10.2f\n", "VmRSS at the end, MiB", pr / 1024, br / 1024, pr / br
    printf "%-28s %12.1f %12.1f %10.2f\n", "VmRSS mean, MiB", pa / 1024, ba / 1024, pa / ba
    printf "%-28s %12.1f %12.1f %10.2f\n", "VmRSS max, MiB", pm / 1024, bm / 1024, pm / bm
    printf "%-28s %12.1f\n", "files only the program maps", own / 1024
    printf "%-28s %12d   for %d uploads since the start\n", "portal connections", conns, all_uploads
    printf "FIGURE %s.program.cpu_percent %.3f %%\n", f, pcpu / 10
    printf "FIGURE %s.bare.cpu_percent %.3f %%\n", f, bcpu / 10
    printf "FIGURE %s.program.private_mib %.1f MiB\n", f, pd / 1024
    printf "FIGURE %s.bare.private_mib %.1f MiB\n", f, bd / 1024
    printf "FIGURE %s.private_ratio %.2f x\n", f, pd / bd
    printf "FIGURE %s.program.anon_mib %.1f MiB\n", f, panon / 1024
    printf "FIGURE %s.bare.anon_mib %.1f MiB\n", f, banon / 1024
    printf "FIGURE %s.program.pss_mib %.1f MiB\n", f, pp / 1024
    printf "FIGURE %s.bare.pss_mib %.1f MiB\n", f, bp / 1024
    printf "FIGURE %s.program.rss_mib %.1f MiB\n", f, pr / 1024
    printf "FIGURE %s.bare.rss_mib %.1f MiB\n", f, br / 1024
    printf "FIGURE %s.rss_ratio %.2f x\n", f, pr / br
    printf "FIGURE %s.program.own_files_mib %.1f MiB\n", f, own / 1024
    printf "FIGURE %s.uploads %d count\n", f, all_uploads
    printf "FIGURE %s.connections %d count\n", f, conns
}'
echo "Discord stand-in: $(tail -n 1 "$work/discord.out")"
echo "Largest files only the program maps (resident KiB):"
head -n 12 "$work/own.files" | awk '{ printf "  %6d  %s\n", $2, $1 }'
