#!/usr/bin/env bash
# Builds the Debian package from a Release build in build-pkg/, unpacks it into a scratch root and
# checks its contents; then starts the unpacked program against the reference portal and checks that
# it looks for its shipped files in <root>/usr/share/trelvik-telemetrie/. Exit code 0 when all holds.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
portal_port=8765
share=usr/share/trelvik-telemetrie

fail() {
    echo "check-package: $*" >&2
    exit 1
}

# Second stage, inside a private desktop session (scripts/test-session.sh): run the unpacked program.
if [ "${1:-}" = "--run-installed" ]; then
    root=$2
    # A private network namespace starts with its loopback down; on the host's network this is a no-op.
    ip link set lo up 2>/dev/null || true
    if (exec 3<>"/dev/tcp/127.0.0.1/$portal_port") 2>/dev/null; then
        fail "Port $portal_port ist belegt; ein laufendes Portal würde die Prüfung verfälschen"
    fi

    work=$(mktemp -d)
    portal_pid="" program_pid=""
    cleanup() {
        for pid in $program_pid $portal_pid; do
            { kill "$pid" && wait "$pid"; } 2>/dev/null || true
        done
        rm -rf "$work"
    }
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    "$repo/build-pkg/bin/trelvik-devportal" --port "$portal_port" --db "$work/portal.sqlite" --quiet \
        >"$work/portal.log" 2>&1 &
    portal_pid=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$portal_port") 2>/dev/null && break
        kill -0 "$portal_pid" 2>/dev/null || { cat "$work/portal.log" >&2; fail "Portal startet nicht"; }
        sleep 0.1
    done

    # A complete configuration of the portal's demo member: no folder prompts, no error box.
    mkdir -p "$work/steam/config" "$work/ets2" "$HOME/Documents/Trelvik Telemetrie"
    printf '"users"\n{\n\t"76561199000000001"\n\t{\n\t\t"PersonaName"\t\t"Demo Fahrer"\n\t\t"MostRecent"\t\t"1"\n\t}\n}\n' \
        >"$work/steam/config/loginusers.vdf"
    cat >"$HOME/Documents/Trelvik Telemetrie/config.json" <<EOF
{"steam_path": "$work/steam", "steam_id": "76561199000000001", "steam_name": "Demo Fahrer",
 "ets2_path": "$work/ets2", "ats_path": "notset", "afk_text": "/p", "afk_interval": 5, "afk_hotkey": "<"}
EOF

    "$root/usr/bin/trelvik-telemetrie" >"$work/program.log" 2>&1 &
    program_pid=$!
    # The program tries to put the plugin into the ETS2 folder right after the member check: it either
    # copies the shipped file or names the path where it looked for it.
    missing_line="[WARNUNG] Plugin: '$root/$share/scs-telemetry.dll' existiert nicht!"
    copied="$work/ets2/bin/win_x64/plugins/scs-telemetry.dll"
    for _ in $(seq 300); do
        grep -qF "$missing_line" "$work/program.log" && break
        [ -f "$root/$share/scs-telemetry.dll" ] && cmp -s "$root/$share/scs-telemetry.dll" "$copied" && break
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! grep -qF "$missing_line" "$work/program.log" &&
        ! { [ -f "$root/$share/scs-telemetry.dll" ] && cmp -s "$root/$share/scs-telemetry.dll" "$copied"; }; then
        tail -n 40 "$work/program.log" >&2
        fail "das installierte Programm sucht seine Dateien nicht in $root/$share/"
    fi
    grep -qF "[INFO] API_KEY erfolgreich überprüft." "$work/program.log" ||
        { cat "$work/program.log" >&2; fail "Mitgliedsprüfung gegen das Portal fehlgeschlagen"; }
    exit 0
fi

./scripts/install-deps.sh
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVIK_BUILD_TESTS=OFF \
    -DTRELVIK_PORTAL_URL="http://127.0.0.1:$portal_port" >/dev/null
cmake --build build-pkg
rm -f build-pkg/trelvik-telemetrie_*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
debs=(build-pkg/trelvik-telemetrie_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "cpack hat kein Paket erzeugt"; fi
deb=${debs[0]}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The program compares against the real path of its executable, so the root must not contain a symlink.
root=$(realpath "$scratch")/root
dpkg-deb -x "$deb" "$root"

[ "$(dpkg-deb -f "$deb" Package)" = trelvik-telemetrie ] || fail "falscher Paketname"
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-pkg/CMakeCache.txt)" ] ||
    fail "Paketversion ist nicht die des Projekts"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "falscher Bereich"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Abhängigkeiten fehlen (dpkg-shlibdeps)"

expected=(
    usr/bin/trelvik-telemetrie
    "$share/logo.ico"
    usr/share/applications/trelvik-telemetrie.desktop
    usr/share/icons/hicolor/256x256/apps/trelvik-telemetrie.png
)
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || fail "$file fehlt im Paket"
done
[ -x "$root/usr/bin/trelvik-telemetrie" ] || fail "das Programm ist nicht ausführbar"
# Nothing else: the development tools stay out. The plugin is there only when a packager has it.
unexpected=$(comm -13 <(printf '%s\n' "${expected[@]}" "$share/scs-telemetry.dll" | sort) \
    <(cd "$root" && find . -type f | sed 's|^\./||' | sort))
[ -z "$unexpected" ] || fail "unerwartete Dateien im Paket: $unexpected"
cmp -s resources/logo.png "$root/usr/share/icons/hicolor/256x256/apps/trelvik-telemetrie.png" ||
    fail "das Symbol ist nicht resources/logo.png"
desktop-file-validate --no-hints "$root/usr/share/applications/trelvik-telemetrie.desktop" || fail "ungültiger Desktop-Eintrag"

# A private network keeps the check's portal apart from a demo portal that may run on the same port.
isolate=()
if unshare --net true 2>/dev/null; then
    isolate=(unshare --net)
elif unshare --net --map-root-user true 2>/dev/null; then
    isolate=(unshare --net --map-root-user)
fi
"${isolate[@]}" ./scripts/test-session.sh "$repo/scripts/check-package.sh" --run-installed "$root"
echo "Paket geprüft: $deb"
