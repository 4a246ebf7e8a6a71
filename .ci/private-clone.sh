#!/usr/bin/env bash
# The suites whose tests start programs, and among them those that start them
# as another user (user 65534, so that file permissions bite), once more from a
# clone inside a directory only its owner may enter (mode 0700, as `mktemp -d`
# makes and as many home directories are). That user cannot reach the build
# tree there, so each such test must copy what it starts to where the user can
# or skip with the reason; a test that starts the build tree's program as that
# user fails here. The clone holds what is committed. The tests are chosen by
# their suites' labels, so every test of those suites is run, new ones too.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
chmod 700 "$private"
git clone --quiet "$PWD" "$private/clone"
cd "$private/clone"

# The tests' own temporary directories must be open to the other user, or the
# tests skip; the system's, not a private TMPDIR of the caller.
export TMPDIR=/tmp
if [ "$(id -u)" -ne 0 ]; then
  echo "private-clone: not root, so the tests cannot change user; they run as $(id -un)"
fi

# This is also CI's build with warnings as errors, of every target (the
# program, the tools, the module, the tests and the benchmarks): a build the
# tests need anyway, so that the check of warnings costs only the targets
# those tests do not use.
cmake --preset werror -DTOPMOIST_BUILD_TESTS=ON
cmake --build --preset werror -j"$(nproc)"
ctest --preset werror -j"$(nproc)" -L '^(e2e|check)$'
echo "private-clone: every target built with warnings as errors; the end-to-end and checker tests passed in a clone of mode 0700; $((SECONDS - started)) s"
