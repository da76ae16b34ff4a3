#!/usr/bin/env bash
# Fails when a C++ file of the repository is not as clang-format (with the root .clang-format)
# would write it, and names the places.
# Run: tests/repo/check_format.sh [clang-format]
set -euo pipefail
clang_format=${1:-clang-format}
cd "$(dirname "$0")/../.."

mapfile -t files < <(find src tests tools -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
"$clang_format" --dry-run -Werror "${files[@]}"
echo "${#files[@]} C++ files formatted as .clang-format says"
