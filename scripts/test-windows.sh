#!/usr/bin/env bash
# The Windows stage of ./test.sh: cross-builds the program, the game simulator and the tests of the
# Windows code (scripts/build-windows.sh, one build for tests, zip and installer), signs an installer
# with a certificate of a test authority made here, then runs under Wine on a private display
# (scripts/test-session.sh) the Windows tests, the unpacked zip and the signed installer end to end.
# Without a Windows Qt (scripts/windows-qt.sh) it says so in one line and passes. With
# TRELVIK_SCREENSHOT=file.png the end-to-end run also takes a picture of the main window.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--in-session" ]; then
    # A Wine prefix of its own in the session's temporary home, set up by its first start, for a
    # user whose name is not ASCII (Wine takes it from USER). Mono and Gecko are not wanted.
    export WINEPREFIX="$HOME/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" USER="Jürgen"
    # The programs of build-windows/bin find the Qt and compiler DLLs through WINEPATH, Qt's plugins
    # through QT_PLUGIN_PATH. The unpacked zip must do without: it has them beside its program.
    qt=$(./scripts/windows-qt.sh)
    gcc_dlls=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
    build_path="Z:${qt//\//\\}\\bin;Z:${gcc_dlls//\//\\};Z:\\usr\\x86_64-w64-mingw32\\lib"
    build_plugins="Z:${qt//\//\\}\\plugins"
    wineboot --init >/dev/null 2>&1
    # A crashed program must end: Wine's crash dialog would keep its process alive until someone
    # closes the dialog, and the end-to-end run would wait for it instead of trying once more.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # The HTTP client's servers run on the Linux side: cpp-httplib and OpenSSL are the Linux system's.
    # Wine's programs reach them on the shared loopback.
    build-test/bin/http_peer >"$HOME/http-peer.txt" &
    http_peer=$!
    # One wineserver for the whole stage instead of one per program start.
    wineserver --persistent 2>/dev/null || true
    trap 'kill "$http_peer" 2>/dev/null; wineserver --kill 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        [ -s "$HOME/http-peer.txt" ] || ! kill -0 "$http_peer" 2>/dev/null && break
        sleep 0.1
    done
    TRELVIK_HTTP_PEER=$(head -n 1 "$HOME/http-peer.txt")
    [ -n "$TRELVIK_HTTP_PEER" ] || { echo "http_peer ist nicht bereit" >&2; exit 1; }
    export TRELVIK_HTTP_PEER
    # Wine links the user's Documents and Desktop to the Linux home; on Windows they are folders
    # of the profile.
    profile="$WINEPREFIX/drive_c/users/$USER"
    for folder in Documents Desktop; do
        [ -L "$profile/$folder" ] && rm "$profile/$folder" && mkdir "$profile/$folder"
    done
    WINEPATH="$build_path" QT_PLUGIN_PATH="$build_plugins" ctest --test-dir build-windows --output-on-failure
    TRELVIK_WINDOWS_BUILD="$PWD/build-windows" TRELVIK_WINDOWS_BUILD_PATH="$build_path" \
        TRELVIK_WINDOWS_INSTALLER="$(ls build-windows/signed/trelvik-telemetrie-*-win64-setup.exe)" \
        TRELVIK_TEST_CA="$PWD/build-windows/signing/ca.pem" \
        TRELVIK_SCREENSHOT="${TRELVIK_SCREENSHOT:-}" build-test/bin/test_windows_end_to_end
    exit 0
fi

if ! reason=$(./scripts/windows-qt.sh 2>&1 >/dev/null); then
    echo "Windows-Stufe übersprungen: $reason"
    exit 0
fi
start=$SECONDS
./scripts/build-windows.sh -DTRELVIK_BUILD_TESTS=ON
./scripts/sign-test-build.sh
# The Linux side: the end-to-end run's driver, with the reference portal inside, and the servers of
# the HTTP client's tests.
[ -f build-test/build.ninja ] ||
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRELVIK_SANITIZE=ON -DTRELVIK_WERROR=ON >/dev/null
cmake --build build-test --target test_windows_end_to_end http_peer
./scripts/test-session.sh "$PWD/scripts/test-windows.sh" --in-session
echo "Windows-Stufe: $((SECONDS - start)) s"
