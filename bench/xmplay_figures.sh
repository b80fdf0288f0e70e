#!/usr/bin/env bash
# Figures of xmplay on a real sound device (a private PulseAudio with a null sink, as in the
# end-to-end tests):
#   - processor use, whole process, over S seconds of SONG (--loop), and of `xmp` playing the
#     same file on the same server through ALSA when it is installed;
#   - processor use in a tmux pane over S seconds of SONG: with the pattern view (132x40) and
#     with the status line alone (79x23), and their ratio;
#   - the time from its start to its first sound in the sink's recording (median of RUNS);
#   - the time from a right arrow to the next entry being heard (median of RUNS), in a tmux pane
#     with the song whose first entry is silent (make_test_song --silent-start).
# Figures only: nothing here passes or fails.
#   bench/xmplay_figures.sh BUILD_DIR [SONG [SECONDS [RUNS]]]
#     (BUILD_DIR e.g. build/release; SONG the program's song, SECONDS 30, RUNS 5)
#   XMPLAY_BASELINE=/path/to/another/xmplay measures that one's processor use too (a build of
#   main beside a branch, say).
set -euo pipefail
build=$(realpath "${1:?build directory}")
here=$(dirname "$(realpath "$0")")
song=$(realpath "${2:-$here/../songs/bramblewickettor.xm}")
seconds=${3:-30}
runs=${4:-5}
xmplay=$build/tools/xmplay/xmplay
silent_start_song=$build/tests/e2e/silent_start_song.xm
e2e_audio_match=$build/tests/e2e/e2e_audio_match
source "$here/../tests/e2e/e2e_lib.sh"

e2e_begin
e2e_start_sound_server
capture=$e2e_work/capture.raw
e2e_start_recorder "$capture"
sleep 2.5  # the null sink runs slow for a while after it wakes
"$build/tools/xmrender/xmrender" --chunks 900 "$silent_start_song" "$e2e_work/silent.wav"
"$build/tools/xmrender/xmrender" --seconds 5 "$song" "$e2e_work/song.wav"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# first_sound CAPTURE RENDER: the first sounding frame of the capture, or nothing.
first_sound() { "$e2e_audio_match" "$1" "$2" | sed -n 's/^first_sound=//p'; }

echo "== processor use over ${seconds} s of $(basename "$song")"
echo "xmplay:"
"$build/bench/live_program_bench" --seconds "$seconds" "$xmplay" --loop "$song" 2> /dev/null | grep -E '^wall|^peak' | sed 's/^/   /'
if [ -n "${XMPLAY_BASELINE:-}" ]; then
  echo "baseline ($XMPLAY_BASELINE):"
  "$build/bench/live_program_bench" --seconds "$seconds" "$XMPLAY_BASELINE" --loop "$song" 2> /dev/null |
    grep -E '^wall|^peak' | sed 's/^/   /'
fi
if command -v xmp > /dev/null; then
  echo "xmp:"
  "$build/bench/live_program_bench" --seconds "$seconds" xmp --norc --nocmd --driver alsa --loop "$song" 2> /dev/null |
    grep -E '^wall|^peak' | sed 's/^/   /'
fi

# cpu_ms PID: processor time of the process so far (user and system), in ms.
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / hz) }' "/proc/$1/stat"; }
# pane_cpu NAME SIZE: xmplay --loop SONG in a pane of SIZE; processor ms over the seconds.
pane_cpu() {
  e2e_pane_size=$2 e2e_pane_start "$1" "$xmplay" --loop "$song"
  local pid="" before
  e2e_wait_until 5 sh -c "pgrep -P \"\$(tmux -S '$e2e_tmux_socket' display -p -t '$1' '#{pane_pid}')\" > /dev/null"
  pid=$(pgrep -n -P "$(e2e_tmux display -p -t "$1" '#{pane_pid}')")
  sleep 1  # past the start
  before=$(cpu_ms "$pid")
  sleep "$seconds"
  echo $(($(cpu_ms "$pid") - before))
  e2e_tmux send-keys -t "$1" q
  e2e_pane_wait_end "$1" 5 || true
}
echo "== processor use in a terminal over ${seconds} s of $(basename "$song")"
view_ms=$(pane_cpu view 132x40)
status_ms=$(pane_cpu status 79x23)
echo "   with the view (132x40): ${view_ms} ms; with the status line (79x23): ${status_ms} ms;" \
  "ratio $(awk -v a="$view_ms" -v b="$status_ms" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"

echo "== from the start to the first sound, ${runs} runs"
: > "$e2e_work/starts"
for i in $(seq "$runs"); do
  from=$(e2e_capture_mark "$capture")
  from_ms=$(e2e_now_ms)
  "$xmplay" "$song" < /dev/null > /dev/null 2>&1 &
  pid=$!
  e2e_remember "$pid"
  sleep 1.5
  e2e_stop_pid "$pid"
  e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/start.raw"
  frame=$(first_sound "$e2e_work/start.raw" "$e2e_work/song.wav")
  [ -z "$frame" ] || echo $((frame * 1000 / 44100)) >> "$e2e_work/starts"
  sleep 0.5
done
echo "   each: $(tr '\n' ' ' < "$e2e_work/starts")ms; median $(median < "$e2e_work/starts") ms"

echo "== from a right arrow to the next entry heard, ${runs} runs"
: > "$e2e_work/jumps"
for i in $(seq "$runs"); do
  e2e_pane_start "jump$i" "$xmplay" "$silent_start_song"
  sleep 1.5
  from=$(e2e_capture_mark "$capture")
  from_ms=$(e2e_now_ms)
  sleep 0.5
  key_ms=$(e2e_now_ms)
  e2e_tmux send-keys -t "jump$i" Right
  sleep 1
  e2e_tmux send-keys -t "jump$i" q
  e2e_pane_wait_end "jump$i" 5 || true
  sleep 0.3
  e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/jump.raw"
  frame=$(first_sound "$e2e_work/jump.raw" "$e2e_work/silent.wav")
  [ -z "$frame" ] || echo $((from_ms + frame * 1000 / 44100 - key_ms)) >> "$e2e_work/jumps"
done
echo "   each: $(tr '\n' ' ' < "$e2e_work/jumps")ms; median $(median < "$e2e_work/jumps") ms"
e2e_stop_recorder
