#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run command need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git libasan8 libubsan1
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  nlohmann-json3-dev libbrotli-dev libsodium-dev libcpp-httplib-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine wine64 googletest
  msitools wixl autoconf automake libtool dpkg-dev minisign
  lua5.1 clang libclang-rt-14-dev clang-format
  xvfb xauth x11-utils trayer dbus dbus-x11 gnome-keyring curl python3
  chromium
  fonts-dejavu-core
  file desktop-file-utils appstream lintian man-db
)

# The machine image ships its own Node.js with npm; Debian's npm would conflict with it.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

# The Windows SDK (scripts/windows-sdk.sh) is built from Debian's own sources of Qt, libsodium
# and Brotli, which apt fetches only with a deb-src entry beside the binary one. The entry names
# the main archive alone: its sources are the ones every mirror keeps.
sources_entry=/etc/apt/sources.list.d/debian-sources.sources
need_sources=
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_sources=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ -z "$need_sources" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
if [ -n "$need_sources" ]; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" } !/debian-security/' /etc/apt/sources.list.d/debian.sources |
      sed 's/^Types: deb$/Types: deb-src/'
  else
    sed -n '/debian-security/d; s/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list
  fi | $sudo tee "$sources_entry" >/dev/null
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
