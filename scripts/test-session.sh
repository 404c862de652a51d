#!/usr/bin/env bash
# Runs a command inside a private desktop session for the tests: a temporary home folder, an Xvfb
# display, a D-Bus session bus and an unlocked gnome-keyring Secret Service. Everything it starts
# is stopped again when the command ends; the command's exit code is passed on.
set -euo pipefail

session_dir=$(mktemp -d /tmp/trelvik-test.XXXXXX)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$session_dir"
}
trap cleanup EXIT INT TERM

mkdir -p "$session_dir/home" "$session_dir/runtime"
chmod 700 "$session_dir/runtime"
export HOME="$session_dir/home"
export XDG_RUNTIME_DIR="$session_dir/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK WAYLAND_DISPLAY

# Xvfb picks a free display number itself and writes it to the given descriptor. -noreset: by
# default the server resets whenever its last client leaves, and a test that connects just then is
# refused ("Keine Verbindung zum X-Server").
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$session_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number=""
# A loaded machine (a build beside the tests) can take many seconds to bring Xvfb up.
for _ in $(seq 600); do
    if read -r -t 0.1 -u "$display_fd" display_number && [ -n "$display_number" ]; then break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
done
exec {display_fd}<&-
if [ -z "$display_number" ]; then
    echo "Xvfb startet nicht:" >&2
    cat "$session_dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display_number"
export QT_QPA_PLATFORM=xcb

dbus-run-session -- bash -c '
    set -euo pipefail
    # A non-empty password makes gnome-keyring create and unlock the login keyring without a prompt.
    printf "trelvik-test" | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$1/keyring.log" 2>&1 &
    keyring_pid=$!
    trap "kill $keyring_pid 2>/dev/null || true" EXIT
    for _ in $(seq 100); do
        if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
            break
        fi
        sleep 0.1
    done
    shift
    "$@"
' test-session "$session_dir" "$@"
