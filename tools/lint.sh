#!/bin/sh
# Style and lint gates for the whole tree: `make lint` runs this.
#   tools/lint.sh          layer rule, formatters and Biome, check only (fails on
#                          any finding)
#   tools/lint.sh --fix    rewrite C++ and page files with the formatters
#   tools/lint.sh --tidy   clang-tidy over src/ (needs build/compile_commands.json
#                          and the generated sources: run after make native)
set -eu
cd "$(dirname "$0")/.."

fix=false
[ "${1:-}" = "--fix" ] && fix=true

# clang-tidy parses the GTK and WebKit headers for every file: about a minute,
# so it is its own step (make tidy) and the quick gates stay quick.
if [ "${1:-}" = "--tidy" ]; then
  [ -f build/compile_commands.json ] || { echo "lint: build/compile_commands.json is missing; run make native" >&2; exit 1; }
  echo "lint: clang-tidy (src/)"
  git ls-files -- 'src/*.cpp' | xargs -P2 -n1 clang-tidy -p build --quiet 2>/dev/null
  exit 0
fi

cpp_files() { git ls-files -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'tools/*.cpp' 'tools/*.hpp'; }

if $fix; then
  cpp_files | xargs clang-format -i
  (cd ui && npx biome check --write . ../tests/e2e)
  exit 0
fi

echo "lint: layers (src/, ui/)"
python3 tools/check_layers.py

echo "lint: clang-format"
cpp_files | xargs clang-format --dry-run -Werror

echo "lint: biome (ui/, tests/e2e/)"
cd ui && npx biome check --error-on-warnings . ../tests/e2e
