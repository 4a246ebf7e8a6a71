#!/usr/bin/env bash
# The tests under the thread sanitizer: above all the interrupt, which ends
# the run from a thread of its own while the run goes on.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset tsan
cmake --build --preset tsan -j"$(nproc)"
# The sanitizer cannot map its shadow memory under the widest address-space
# randomisation of some kernels; without randomisation it always can.
norandom=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom=(setarch "$(uname -m)" -R)
fi
"${norandom[@]}" ctest --preset tsan -j"$(nproc)"
