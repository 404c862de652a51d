#!/usr/bin/env bash
# Usage: run_with_hung_secret_service.sh HUNG_SERVICE TEST_PROGRAM [ARGS...]
# Runs the test program on a bus of its own whose Secret Service never answers.
set -euo pipefail
exec dbus-run-session -- bash -c '
    "$1" & owner=$!
    trap "kill $owner 2>/dev/null || true" EXIT
    for _ in $(seq 100); do
        gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true && break
        sleep 0.1
    done
    shift
    "$@"
' hung "$@"
