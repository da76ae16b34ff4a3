#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (default 10 seconds).
# Usage: tests/addon_data/fuzz/run.sh [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$root/build/fuzz"
seconds="${1:-10}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMONDRIVAK_FUZZ=ON \
    -DMONDRIVAK_BUILD_TESTS=OFF -DMONDRIVAK_BUILD_BENCHMARKS=OFF -DMONDRIVAK_DEVELOPMENT_BUILD=ON \
    >/dev/null
cmake --build "$build" -j4 --target fuzz_lua_reader fuzz_json_reader

for target in lua_reader json_reader; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    seeds="$here/corpus/${target%_reader}"
    echo "== $target, $seconds s"
    "$build/tests/addon_data/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=5 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 "$corpus" "$seeds"
done
