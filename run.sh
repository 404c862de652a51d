#!/usr/bin/env bash
# Builds a Release build into build/ and starts the demo: the reference portal, the game simulator
# driving a job, and the program. Ctrl+C or quitting the program stops all three.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh run
echo "Richte den Build in build/ ein (CMake) …"
if ! configure_log=$(cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVIK_BUILD_TESTS=OFF 2>&1); then
    echo "$configure_log" >&2
    exit 1
fi
echo "Baue das Programm, den Spielsimulator und das Referenzportal (beim ersten Mal auf 2 Kernen einige Minuten) …"
cmake --build build

port=8765
demo=$PWD/build/demo
config="$HOME/Documents/Trelvik Telemetrie/config.json"

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

pids=()
stop() {
    trap - EXIT INT TERM
    [ ${#pids[@]} -eq 0 ] && return
    kill "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A Steam folder whose only signed-in account is the reference portal's demo member.
mkdir -p "$demo/steam/config" "$demo/ets2" "$demo/ats"
cat >"$demo/steam/config/loginusers.vdf" <<'EOF'
"users"
{
	"76561199000000001"
	{
		"AccountName"		"demo_fahrer"
		"PersonaName"		"Demo Fahrer"
		"MostRecent"		"1"
	}
}
EOF

if port_in_use; then
    echo "Port $port ist belegt: das dort laufende Portal wird benutzt."
else
    build/bin/trelvik-devportal --port "$port" --db build/devportal.sqlite --quiet &
    pids+=($!)
    for _ in $(seq 50); do port_in_use && break; sleep 0.1; done
    port_in_use || { echo "Das Referenzportal startet nicht." >&2; exit 1; }
fi
build/bin/trelvik-gamesim --drive --speedup 20 &
pids+=($!)

if [ ! -f "$config" ]; then
    cat <<EOF

Erster Start: das Programm fragt nach drei Ordnern. Für die Demo wählen:
  Steam Ordner:                     $demo/steam
  Euro Truck Simulator Ordner:      $demo/ets2
  American Truck Simulator Ordner:  $demo/ats

EOF
fi
echo "Starte Trelvik Telemetrie …"
build/bin/trelvik-telemetrie &
pids+=($!)
wait "${pids[-1]}"
