#!/usr/bin/env bash
# Builds the installable Debian package in the release configuration:
#   scripts/package.sh PORTAL_URL PUBLIC_KEY_FILE
# PORTAL_URL is the portal's https origin; PUBLIC_KEY_FILE is the release key's public-key file
# (minisign's .pub), which a release build needs to check updates. Prints the package's path.
# JOBS sets how many compile jobs run at once (default: one per core).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 https://portal.example path/to/mondrivak.pub" >&2
  exit 2
fi
portal=$1
key=$(base64 -w0 "$2")
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release -DMONDRIVAK_PORTAL_BASE_URL="$portal" -DMONDRIVAK_UPDATE_PUBLIC_KEY="$key"
cmake --build --preset release -j "${JOBS:-$(nproc)}"
(cd build/release && cpack -G DEB)
ls "$PWD"/build/release/mondrivak-companion_*.deb
