#!/usr/bin/env bash
# scripts/format.sh [--check]: formats the repository's C++ sources with
# clang-format and .clang-format; --check changes nothing and fails, naming
# each file, when a source is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=${CLANG_FORMAT:-clang-format}
command -v "$fmt" >/dev/null || { echo "format.sh: $fmt not found (apt-get install clang-format)" >&2; exit 2; }
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
case "${1:-}" in
  --check) "$fmt" --style=file --dry-run --Werror "${files[@]}" ;;
  "")      "$fmt" --style=file -i "${files[@]}" ;;
  *)       echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
