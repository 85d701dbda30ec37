#!/bin/sh
# A fresh build directory configured with the defaults, as a user or a packager does it, builds
# zankit and cymbrel and nothing else: no test, benchmark or fuzz target, no test registered, no
# look for GoogleTest or Google Benchmark, and -Wall -Wextra without -Werror. Arguments: the
# source tree and how many jobs to build with.
set -u
source_dir=$1
jobs=${2:-2}
build=$(mktemp -d) || exit 1
trap 'rm -rf "$build"' EXIT
fail() { echo "$*"; exit 1; }

# Neither package may be found even where it is installed, as on a machine without them.
cmake -S "$source_dir" -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; fail "the default configure failed"; }
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 ||
  { tail -50 "$build/build.log"; fail "the default build failed"; }

programs=$(cd "$build" && find . -path ./CMakeFiles -prune -o -type f -perm -u+x -print | sort)
[ "$programs" = "./bin/cymbrel
./bin/zankit" ] || fail "built programs other than zankit and cymbrel:
$programs"
test_objects=$(find "$build" -path '*/tests/*' -o -path '*/bench/*' | head -5)
[ -z "$test_objects" ] || fail "built test or benchmark code:
$test_objects"
[ ! -e "$build/CTestTestfile.cmake" ] || fail "tests are registered: $(ctest --test-dir "$build" -N | tail -1)"
grep -Eiq '^(GTest|GTEST|benchmark)[A-Za-z_]*:' "$build/CMakeCache.txt" &&
  fail "the configure looked for a test framework: $(grep -Ei '^(GTest|GTEST|benchmark)' "$build/CMakeCache.txt")"

commands="$build/compile_commands.json"
grep -q -- '-Wall -Wextra' "$commands" || fail "the sources are not built with -Wall -Wextra"
grep -q -- '-Werror' "$commands" && fail "a plain build turns warnings into errors"
"$build/bin/zankit" --version >/dev/null || fail "the plain build's zankit does not run"
"$build/bin/cymbrel" --version >/dev/null || fail "the plain build's cymbrel does not run"
exit 0
