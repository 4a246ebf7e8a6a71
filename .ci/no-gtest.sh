#!/usr/bin/env bash
# The README's first command on a machine without GoogleTest: GoogleTest is
# hidden from CMake, and the default preset must still configure, build and
# run the sample. Asking for the tests there must fail loudly, and a test run
# in a build without tests must fail rather than pass on no test at all.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/no-gtest
hide=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
program=$PWD/$build/app/topmoist

fail() {
  echo "no-gtest: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

rm -rf "$build"
cmake --preset default -B "$build" "$hide" >"$scratch/configure.log" ||
  fail "the default preset does not configure without GoogleTest: $(cat "$scratch/configure.log")"
# The configure step says what it leaves out and why.
grep -qx -- '-- topmoist: the tests will not be built (GoogleTest not found; -DTOPMOIST_BUILD_TESTS=ON asks for them)' \
  "$scratch/configure.log" || fail "the configure step does not say that the tests will not be built"
grep -q -- '^-- topmoist: the Python module will \(not \)\?be built' "$scratch/configure.log" ||
  fail "the configure step does not say whether the Python module will be built"
cmake --build "$build" -j"$(nproc)" >/dev/null
cp -r examples "$scratch/sample"
(cd "$scratch/sample" && "$program" sample >/dev/null) ||
  fail "the program built without GoogleTest did not run the sample"
[ -s "$scratch/sample/output/sample.met" ] || fail "the sample run wrote no daily output"

if ctest --test-dir "$build" --no-tests=error >/dev/null 2>&1; then
  fail "ctest passed in a build that has no tests"
fi
if cmake --preset default -B "$scratch/asked" "$hide" -DTOPMOIST_BUILD_TESTS=ON >/dev/null 2>&1; then
  fail "asking for the tests without GoogleTest configured anyway"
fi
rm -rf "$build"
echo "no-gtest: the first command works without GoogleTest; the tests, asked for, need it"
