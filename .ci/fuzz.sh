#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from the seeds and regression inputs kept under tests/fuzz/corpus.
# Any crash, sanitizer report or mismatch fails the step.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in free_form fixed_read fixed_field project_file; do
  mkdir -p "$work/$name"
  cp tests/fuzz/corpus/$name/* "$work/$name/"
  echo "fuzzing $name for ${seconds}s"
  build/fuzz/tests/fuzz/${name}_fuzzer -max_total_time="$seconds" -print_final_stats=0 \
    -artifact_prefix="$work/" "$work/$name" 2>"$work/$name.log" || {
    tail -50 "$work/$name.log"
    echo "fuzzer $name failed; the input that found the fault:" && ls "$work"/crash-* "$work"/leak-* 2>/dev/null
    exit 1
  }
  grep -E '^Done' "$work/$name.log" || true
done
