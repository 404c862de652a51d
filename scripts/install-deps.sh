#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the program need.
# Only missing packages are installed; a second run does nothing and prints nothing.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n nlohmann-json3-dev libssl-dev
    libx11-dev libxtst-dev
    qtkeychain-qt6-dev libsecret-1-dev  # the API key: QtKeychain, and libsecret for earlier builds' item
    # reference portal and test servers
    libcpp-httplib-dev libsqlite3-dev openssl
    # tests
    libgtest-dev libgmock-dev xvfb xauth dbus dbus-bin gnome-keyring libglib2.0-bin
    python3-tk python3-gi gir1.2-gtk-3.0 libsdl2-dev  # windows of other toolkits that Anti-AFK types into
    g++-mingw-w64-x86-64-posix trayer
    # Windows stage (scripts/test-windows.sh): the cross-built program and its tests under Wine
    wine wine64 unzip
    clang libclang-rt-14-dev  # scripts/fuzz.sh: libFuzzer
    # Debian package: cpack's dependency list and scripts/check-package.sh
    dpkg-dev file desktop-file-utils iproute2
    # Windows installer (cpack -G NSIS) and its signature
    nsis osslsigncode
    # program at run time: a Secret Service for the API key, a font for the windows
    fonts-dejavu-core fonts-noto-color-emoji
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
