#!/usr/bin/env bash
# Every C++ file of the project's own must match .clang-format (Debian's clang-format 14): prints the
# places that differ and fails. `clang-format -i FILE` formats one.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files match .clang-format"
