#!/usr/bin/env bash
# Installs what is missing, builds the development configuration and the same program under
# AddressSanitizer and UndefinedBehaviorSanitizer (build/asan), then runs every test of the first
# and the native unit and process tests of the second.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The Windows program's tests (windows_program.*) need the Windows SDK, which is built once per
# machine and kept: the first run costs about 70 processor-minutes more. For a quick run,
# MONDRIVAK_SKIP_WINDOWS_PROGRAM=1 leaves the group out, and the test output says so.
sdk=
left_out=windows_program
if [ -z "${MONDRIVAK_SKIP_WINDOWS_PROGRAM:-}" ]; then
  sdk=$(bash scripts/windows-sdk.sh)
  left_out=
fi
cmake --preset dev -DMONDRIVAK_WINDOWS_SDK="$sdk" -DMONDRIVAK_LEFT_OUT_TEST_GROUPS="$left_out"
cmake --build --preset dev -j "$(nproc)"
cmake --preset asan
# Both builds make the page in the source tree: the tests start once both are done.
cmake --build --preset asan -j "$(nproc)"
ctest --preset dev -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
