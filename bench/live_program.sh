#!/usr/bin/env bash
# Figures of the live program on a real sound device (a private PulseAudio with a null sink,
# as in the end-to-end tests): processor use over the whole test song and over S seconds of
# the real song, peak memory, and the time from the start to the device's first frames
# (opening it and the prefill of the whole ring), and where the processor time goes.
# Figures only: nothing here passes or fails.
#   bench/live_program.sh BUILD_DIR [SECONDS]      (BUILD_DIR e.g. build/release; SECONDS 60)
set -euo pipefail
build=$(realpath "${1:?build directory}")
seconds=${2:-60}
here=$(dirname "$(realpath "$0")")
source "$here/../tests/e2e/e2e_lib.sh"

e2e_begin
cc -O2 -shared -fPIC -o "$e2e_work/shim.so" "$here/device_start_shim.c" -ldl
e2e_start_sound_server
e2e_start_recorder /dev/null
sleep 2.5  # the null sink runs slow for a while after it wakes

run() {
  local label=$1
  shift
  echo "== $label"
  XM_BENCH_MARKS=$e2e_work/marks LD_PRELOAD=$e2e_work/shim.so "$build/bench/live_program_bench" "$@"
  sed 's/^/   /' "$e2e_work/marks"
  rm -f "$e2e_work/marks"
}

run "test song, to its end" "$build/app/bramblewickettor_testsong"
run "program's song, ${seconds} s" --seconds "$seconds" "$build/app/bramblewickettor"
e2e_stop_recorder
