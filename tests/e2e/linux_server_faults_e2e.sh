#!/usr/bin/env bash
# The native program when its sound server misbehaves: a private PulseAudio with a null sink
# that the script freezes (SIGSTOP), kills and replaces, the program in an 80x24 tmux pane.
#   frozen-before-start  the server is frozen before the program starts: the panel shows, and
#                        Escape ends the program within 250 ms with exit code 0
#   frozen-mid-song      the server freezes while the song plays: Escape as above
#   killed-mid-song      the server dies while the song plays: the song's clock runs on, and
#                        the program still ends by itself within 0.5 s of its normal time
#   killed-and-replaced  a new server takes the dead one's place: within 2 s its sink plays the
#                        song again, from where the song's clock has got to, sample for sample
#                        as the render
# After every case the terminal is as it was, the cursor shows and the screen holds only the
# panel.
#   linux_server_faults_e2e.sh TEST_PROGRAM XMRENDER AUDIO_MATCH TEST_SONG
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 TEST_PROGRAM XMRENDER AUDIO_MATCH TEST_SONG" >&2
  exit 2
fi
test_program=$(realpath "$1")
xmrender=$(realpath "$2")
e2e_audio_match=$(realpath "$3")
test_song=$(realpath "$4")
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_require "e2e" tmux pulseaudio pactl parec

e2e_begin
e2e_write_expected_screen
# Under ThreadSanitizer: its own second of waiting at the end of a process whose device thread
# is still stuck in the frozen server is not the program's.
[ -z "${TSAN_OPTIONS:-}" ] || export TSAN_OPTIONS="$TSAN_OPTIONS:atexit_sleep_ms=0"

e2e_render=$e2e_work/render.wav
e2e_reports=$e2e_work/render.reports
"$xmrender" --classic --chunks 600 --reports "$e2e_reports" "$test_song" "$e2e_render"
# The program sees order 44 when the chunk whose report first names it begins to sound, and
# ends one pass (10 ms) and the hold (1508 ms) later.
final_chunk=$(awk '$2 == 44 { print $1; exit }' "$e2e_reports")
end_after_sound_ms=$((final_chunk * 884 * 1000 / 44100 + 1518))

# Every server is started early with a recorder on it: an idle null sink runs slow for up to
# about 2 s once something wakes it. The first plays the first three cases; the second and
# third wait on sockets of their own until they take the first one's place.
e2e_start_sound_server
socket=${PULSE_SERVER#unix:}
e2e_start_recorder /dev/null
first_server=$e2e_sound_server_pid
e2e_start_sound_server "$socket-2"
e2e_start_recorder /dev/null "$socket-2"
second_server=$e2e_sound_server_pid
e2e_start_sound_server "$socket-3"
capture=$e2e_work/capture.raw
e2e_start_recorder "$capture" "$socket-3"
sleep 2.5

# ms clock when the server first lists a stream of the program (it then has its first frames).
wait_for_stream() {
  if e2e_wait_until 5 eval '[ -n "$(pactl list short sink-inputs 2> /dev/null)" ]'; then
    stream_at=$(e2e_now_ms)
  else
    e2e_fail "the program's stream never reached the server"
    stream_at=$(e2e_now_ms)
  fi
}

# escape_ends_at_once NAME: Escape; the program ends within 250 ms with exit code 0 and leaves
# the terminal as it was.
escape_ends_at_once() {
  local escape_at_ns took
  escape_at_ns=$(date +%s%N)
  e2e_tmux send-keys -t "$1" Escape
  if ! e2e_pane_wait_end "$1" 5; then
    e2e_fail "still running 5 s after Escape"
    return
  fi
  took=$((($(cat "$e2e_work/$1/end") - escape_at_ns) / 1000000))
  e2e_note "ended ${took} ms after Escape"
  [ "$took" -le 250 ] || e2e_fail "took ${took} ms to end after Escape"
  e2e_pane_check_end "$1"
}

# ends_on_time NAME: the program ends by itself, exit code 0, within 0.5 s of the time the song
# takes from its first sound (stream_at) to its end.
ends_on_time() {
  if ! e2e_pane_wait_end "$1" 20; then
    e2e_fail "did not end by itself within 20 s"
    return
  fi
  local late=$(($(cat "$e2e_work/$1/end") / 1000000 - stream_at - end_after_sound_ms))
  e2e_note "ended ${late} ms after its normal time"
  { [ "$late" -ge -500 ] && [ "$late" -le 500 ]; } || e2e_fail "ended ${late} ms after its normal time"
  e2e_pane_check_end "$1"
}

# ---- frozen-before-start ----------------------------------------------------------------------
e2e_case=frozen-before-start
kill -STOP "$first_server"
e2e_pane_start "$e2e_case" "$test_program"
if e2e_pane_wait_panel "$e2e_case"; then
  sleep 0.5
  [ ! -e "$e2e_work/$e2e_case/status" ] || e2e_fail "ended before Escape"
  escape_ends_at_once "$e2e_case"
fi
kill -CONT "$first_server"

# ---- frozen-mid-song --------------------------------------------------------------------------
e2e_case=frozen-mid-song
e2e_pane_start "$e2e_case" "$test_program"
if e2e_pane_wait_panel "$e2e_case"; then
  wait_for_stream
  sleep 1.5
  kill -STOP "$first_server"
  sleep 1.0
  escape_ends_at_once "$e2e_case"
fi
kill -CONT "$first_server"

# ---- killed-mid-song --------------------------------------------------------------------------
e2e_case=killed-mid-song
e2e_pane_start "$e2e_case" "$test_program"
if e2e_pane_wait_panel "$e2e_case"; then
  wait_for_stream
  sleep 1.5
  kill -KILL "$first_server"
  ends_on_time "$e2e_case"
fi

# ---- killed-and-replaced ----------------------------------------------------------------------
e2e_case=killed-and-replaced
mv -f "$socket-2" "$socket"
from=$(e2e_capture_mark "$capture")
e2e_pane_start "$e2e_case" "$test_program"
if e2e_pane_wait_panel "$e2e_case"; then
  wait_for_stream
  sleep 1.0
  kill -KILL "$second_server"
  sleep 1.0
  mv -f "$socket-3" "$socket"
  back_at=$(e2e_now_ms)
  if e2e_wait_until 4 eval '[ -n "$(tail -c +$((from + 1)) "$capture" | tr -d "\\0" | head -c 1)" ]'; then
    heard_at=$(e2e_now_ms)
    e2e_note "sound again $((heard_at - back_at)) ms after the new server took the dead one's place"
    [ $((heard_at - back_at)) -le 2000 ] || e2e_fail "sound came back only after $((heard_at - back_at)) ms"
  else
    e2e_fail "no sound from the new server within 4 s"
    heard_at=$(e2e_now_ms)
  fi
  ends_on_time "$e2e_case"
  sleep 0.3  # the recorder's own latency
  e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/$e2e_case.raw"
  # The song's clock says where the song is when the sound comes back; what the new server
  # played from must be that part of the render (less the recorder's lag and the frames a
  # server drops from a new stream).
  clock_frames=$(((heard_at - stream_at) * 441 / 10))
  e2e_match "$e2e_work/$e2e_case.raw" "$(printf '%d.%03d' $((clock_frames / 44100)) $((clock_frames % 44100 * 1000 / 44100)))"
  if [ "${m_aligned:-0}" = 1 ]; then
    off_ms=$(((m_lead_frames - clock_frames) * 10 / 441))
    e2e_note "the new server played from ${m_lead_frames} frames into the song, ${off_ms} ms from where its clock was;" \
      "${m_equal_frames} of ${m_compared_frames} frames equal to the render in ${m_pieces} piece(s)"
    { [ "$off_ms" -ge -500 ] && [ "$off_ms" -le 250 ]; } || e2e_fail "played from ${off_ms} ms off the song's clock"
    [ "$m_alignment" = exact ] || e2e_fail "no stretch of the sound equals the render sample for sample"
    [ "$m_mismatched_frames" = 0 ] || e2e_fail "${m_mismatched_frames} frames differ from the render"
  else
    e2e_fail "the sound of the new server does not resemble the render"
  fi
fi

e2e_finish
