#!/usr/bin/env bash
# Figures of the live program on a real sound device (a private PulseAudio with a null sink,
# as in the end-to-end tests): processor use over the whole test song and over S seconds of
# the real song, peak memory, and the time from the start to the device's first frames
# (opening it and the prefill of the whole ring: the median of STARTS short runs). When `xmp`
# is installed, the same figures of it playing the same file on the same server (through
# ALSA, as the program does), for comparison; and the floor its fixed polling periods set
# (bench/poll_floor.cpp).
# Figures only: nothing here passes or fails.
#   bench/live_program.sh BUILD_DIR [SECONDS [STARTS]]   (BUILD_DIR e.g. build/release;
#                                                         SECONDS 60, STARTS 10)
set -euo pipefail
build=$(realpath "${1:?build directory}")
seconds=${2:-60}
starts=${3:-10}
here=$(dirname "$(realpath "$0")")
song=$(realpath "$here/../songs/bramblewickettor.xm")
source "$here/../tests/e2e/e2e_lib.sh"

e2e_begin
cc -O2 -shared -fPIC -o "$e2e_work/shim.so" "$here/device_start_shim.c" -ldl
e2e_start_sound_server
e2e_start_recorder /dev/null
sleep 2.5  # the null sink runs slow for a while after it wakes

xmp_command=()
if command -v xmp > /dev/null; then xmp_command=(xmp --norc --nocmd --driver alsa --loop "$song"); fi

run() {
  local label=$1
  shift
  echo "== $label"
  XM_BENCH_MARKS=$e2e_work/marks LD_PRELOAD=$e2e_work/shim.so "$build/bench/live_program_bench" "$@" 2>&1 |
    grep -v '^$' | grep -E '^(wall|peak|exit|ended)' || true
  sed 's/^/   /' "$e2e_work/marks"
  rm -f "$e2e_work/marks"
}

# starts LABEL COMMAND...: the median of each start mark over $starts runs of a second.
starts() {
  local label=$1 i
  shift
  : > "$e2e_work/all-marks"
  for i in $(seq "$starts"); do
    XM_BENCH_MARKS=$e2e_work/marks LD_PRELOAD=$e2e_work/shim.so "$build/bench/live_program_bench" --seconds 1 "$@" \
      > /dev/null 2>&1 || true
    [ -f "$e2e_work/marks" ] && cat "$e2e_work/marks" >> "$e2e_work/all-marks"
    rm -f "$e2e_work/marks"
  done
  echo "== $label: start marks, median of $starts runs"
  local mark
  while IFS= read -r mark; do
    grep -F "$mark: " "$e2e_work/all-marks" | sed 's/.*: //; s/ ms$//' | sort -n |
      awk -v mark="$mark" '{ v[NR] = $1 } END { printf "   %s: %.1f ms\n", mark, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  done < <(sed 's/: .*//' "$e2e_work/all-marks" | awk '!seen[$0]++')
}

run "test song, to its end" "$build/app/bramblewickettor_testsong"
run "program's song, ${seconds} s" --seconds "$seconds" "$build/app/bramblewickettor"
[ ${#xmp_command[@]} -eq 0 ] || run "xmp, the program's song, ${seconds} s" --seconds "$seconds" "${xmp_command[@]}"
echo "== the polling alone (two threads sleeping 5 ms and 10 ms), ${seconds} s"
"$build/bench/poll_floor" "$seconds"
starts "program" "$build/app/bramblewickettor"
[ ${#xmp_command[@]} -eq 0 ] || starts "xmp" "${xmp_command[@]}"
e2e_stop_recorder
