#!/usr/bin/env bash
# Installs the Debian packages that are missing: with "run" only what building and running the Linux
# program and its demo need (./run.sh), without it also everything the tests, the Windows stage,
# fuzzing and packaging need. A second run does nothing and prints nothing.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n nlohmann-json3-dev libssl-dev
    libx11-dev libxtst-dev
    qtkeychain-qt6-dev libsecret-1-dev  # the API key: QtKeychain, and libsecret for earlier builds' item
    # reference portal and game simulator of the demo
    libcpp-httplib-dev libsqlite3-dev
    # program at run time: fonts for the windows
    fonts-dejavu-core fonts-noto-color-emoji
)
if [ "${1:-}" != run ]; then
    packages+=(
        # tests
        openssl libgtest-dev libgmock-dev xvfb xauth dbus dbus-bin gnome-keyring libglib2.0-bin
        python3-tk python3-gi gir1.2-gtk-3.0 libsdl2-dev  # windows of other toolkits that Anti-AFK types into
        g++-mingw-w64-x86-64-posix trayer
        # Windows stage (scripts/test-windows.sh): the cross-built program and its tests under Wine
        wine wine64 unzip
        clang libclang-rt-14-dev  # scripts/fuzz.sh: libFuzzer
        # Debian package: cpack's dependency list and scripts/check-package.sh
        dpkg-dev file desktop-file-utils iproute2
        # Windows installer (cpack -G NSIS) and its signature
        nsis osslsigncode
    )
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "Installiere ${#missing[@]} fehlende Debian-Pakete (beim ersten Mal einige Minuten): ${missing[*]}"
echo "Lade die Paketlisten …"
$sudo apt-get update -q
$sudo apt-get install -y -q "${missing[@]}"
