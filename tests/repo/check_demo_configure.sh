#!/usr/bin/env bash
# The demo's configure step (scripts/configure-demo.sh, which scripts/run.sh runs) passes on a
# machine where no Windows SDK has been built, and leaves out only the Windows program's tests.
# Run: tests/repo/check_demo_configure.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A cache folder with no SDK in it, whatever this machine has built.
unset MONDRIVAK_WINDOWS_SDK
export MONDRIVAK_WINDOWS_SDK_ROOT=$work/sdk
if ! bash scripts/configure-demo.sh "$work/build" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAIL: the demo's configure step failed without a Windows SDK"
  exit 1
fi
left_out=$(sed -n 's/^MONDRIVAK_LEFT_OUT_TEST_GROUPS:[A-Z]*=//p' "$work/build/CMakeCache.txt")
[ "$left_out" = windows_program ] || {
  echo "FAIL: the demo's configure step left out '$left_out', not windows_program"
  exit 1
}
echo "The demo's configure step passes without a Windows SDK, leaving out windows_program only"
