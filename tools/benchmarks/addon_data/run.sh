#!/usr/bin/env bash
# Benchmark of the saved-variables reader: generates a 20 MB game-style file and reads it with
# parseSavedVariables, with lua5.1 (dofile) and with luaparse under node, in one run.
# Usage: tools/benchmarks/addon_data/run.sh [MB]   (after a build of the dev preset)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
bench="$root/build/dev/tools/benchmarks/addon_data/addon-data-bench"
[ -x "$bench" ] || { echo "build first: cmake --preset dev && cmake --build --preset dev" >&2; exit 1; }
[ -d "$here/node_modules/luaparse" ] || (cd "$here" && npm ci --no-audit --no-fund --silent)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" generate "$work/Mondrivak.lua" "${1:-20}"
"$bench" compare "$work/Mondrivak.lua"
