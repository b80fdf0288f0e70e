#!/usr/bin/env bash
# Instructions per voice-frame inside MixVoices, counted by callgrind on a fixed workload.
# Usage: bench/count_instructions.sh BUILD_DIR [steady|ramp|loops|silent|silentloops] [VOICES] [CALLS]
# Prints one line per kernel (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512; each only where the processor
# has it as valgrind presents it: valgrind runs no AVX-512, so kernel 3 never counts here).
set -euo pipefail
build=${1:?build directory}
workload=${2:-steady}
voices=${3:-32}
calls=${4:-50}
bench="$build/bench/mix_voices_bench"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for kernel in 0 1 2 3; do
  if ! frames=$(valgrind --tool=callgrind --callgrind-out-file="$out/cg.$kernel" --toggle-collect='*MixVoices*' \
      "$bench" --workload "$workload" "$kernel" "$voices" "$calls" 2>/dev/null | awk '/voice-frames/ {print $2}'); then
    echo "kernel $kernel: not available"
    continue
  fi
  instructions=$(awk '/^summary:|^totals:/ {print $2; exit}' "$out/cg.$kernel")
  awk -v k="$kernel" -v w="$workload" -v i="$instructions" -v f="$frames" \
    'BEGIN { printf "kernel %d, %s: %d instructions / %d voice-frames = %.2f per voice-frame\n", k, w, i, f, i / f }'
done
