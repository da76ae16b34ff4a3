#!/usr/bin/env bash
# Configures the development build for scripts/run.sh, into build/dev or the folder given. The
# demo needs no Windows SDK: where scripts/test.sh has built one already the Windows program's
# tests stay in, named by it; elsewhere they are left out, and ctest reports them so
# (windows_program.left_out). scripts/test.sh configures the same folder with the SDK itself.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}

if sdk=$(bash scripts/windows-sdk.sh --path); then
  sdk_arguments=(-DMONDRIVAK_WINDOWS_SDK="$sdk" -DMONDRIVAK_LEFT_OUT_TEST_GROUPS=)
else
  sdk_arguments=(-DMONDRIVAK_LEFT_OUT_TEST_GROUPS=windows_program)
fi
cmake --preset dev -B "$build" "${sdk_arguments[@]}"
