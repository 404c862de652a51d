#!/usr/bin/env bash
# Takes docs/main-window.png: the program's main window during a job, under a private Xvfb display,
# with the reference portal and the game simulator. Needs port 8765 and the game's block name free.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
for tool in import:imagemagick xwininfo:x11-utils; do
    command -v "${tool%%:*}" >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${tool##*:}" >/dev/null
done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVIK_BUILD_TESTS=OFF >/dev/null
cmake --build build >/dev/null

exec ./scripts/test-session.sh bash -c '
    set -euo pipefail
    work=$(mktemp -d)
    pids=()
    trap "kill \${pids[*]} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf $work" EXIT
    app="$HOME/Documents/Trelvik Telemetrie"
    mkdir -p "$work/steam/config" "$app"
    printf "\"users\" { \"76561199000000001\" { \"PersonaName\" \"Demo Fahrer\" \"MostRecent\" \"1\" } }\n" \
        >"$work/steam/config/loginusers.vdf"
    cat >"$app/config.json" <<JSON
{"steam_path": "$work/steam", "steam_id": "76561199000000001", "steam_name": "Demo Fahrer",
 "ets2_path": "$work/ets2", "ats_path": "notset", "afk_text": "/p", "afk_interval": 5, "afk_hotkey": "<"}
JSON
    build/bin/trelvik-devportal --port 8765 --db "$work/portal.sqlite" --quiet & pids+=($!)
    build/bin/trelvik-gamesim --drive --speedup 20 & pids+=($!)
    sleep 1
    build/bin/trelvik-telemetrie >"$work/out.txt" 2>&1 & pids+=($!)
    for _ in $(seq 100); do grep -q "Gespeichert. Trucky AuftragsID" "$work/out.txt" && break; sleep 0.2; done
    grep -q "Gespeichert. Trucky AuftragsID" "$work/out.txt" || { cat "$work/out.txt" >&2; exit 1; }
    sleep 2
    id=$(xwininfo -root -tree | awk "/\"Trelvik Telemetrie\": \(\"trelvik-telemetrie\"/ {print \$1; exit}")
    import -window "$id" docs/main-window.png
    echo "docs/main-window.png geschrieben"
'
