#!/usr/bin/env bash
# The native program on a real sound device: a private PulseAudio with a null sink, whose
# monitor is recorded, and the program in an 80x24 tmux pane.
#   song-end         the test build plays its 45 order entries and ends by itself, exit code 0,
#                    about 1508 ms after order 44 became audible; what the sink played equals
#                    the offline render sample for sample, from the frames the server kept of
#                    the stream's start to the stop
#   escape           Escape mid-song: exit code 0 at once, the sound stops at once, and what was
#                    heard until then equals the render
#   broken-song      a build whose song fails to load: the panel, not a sound, Escape ends it
#   no-sound-server  no server at all: the panel, one line on standard error that says why
#                    there is no sound, Escape ends it
#   stop-continue    in an interactive shell: stopped from outside (SIGSTOP) and continued
#                    with fg, the program takes its keys again: Escape ends it with exit code 0
#                    within a second, the terminal as it was
# After every other case the terminal is as it was, the cursor shows and the screen holds only
# the panel.
#   linux_device_e2e.sh TEST_PROGRAM BROKEN_PROGRAM XMRENDER AUDIO_MATCH TEST_SONG
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 TEST_PROGRAM BROKEN_PROGRAM XMRENDER AUDIO_MATCH TEST_SONG" >&2
  exit 2
fi
test_program=$(realpath "$1")
broken_program=$(realpath "$2")
xmrender=$(realpath "$3")
e2e_audio_match=$(realpath "$4")
test_song=$(realpath "$5")
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_require "e2e" tmux pulseaudio pactl parec

e2e_begin
e2e_write_expected_screen

# What the device must receive: the render of the same song, with its position reports.
e2e_render=$e2e_work/render.wav
e2e_reports=$e2e_work/render.reports
"$xmrender" --classic --chunks 600 --reports "$e2e_reports" "$test_song" "$e2e_render"

e2e_start_sound_server
capture=$e2e_work/capture.raw
e2e_start_recorder "$capture"
# An idle null sink runs slow for up to about 2 s once something wakes it: the recorder
# keeps it awake from here on, and the first case that plays waits until then.
sound_ready_at=$(($(e2e_now_ms) + 2500))

# Meanwhile: no sound server at all (the socket named does not exist). Standard error goes to
# a file: the screen keeps the panel alone.
e2e_case=no-sound-server
errors=$e2e_work/$e2e_case.errors
e2e_pane_start "$e2e_case" env PULSE_SERVER="unix:$e2e_work/no-server/native" \
  bash -c 'exec "$0" 2> "$1"' "$test_program" "$errors"
if e2e_pane_wait_panel "$e2e_case"; then
  sleep 0.5
  [ ! -e "$e2e_work/$e2e_case/status" ] || e2e_fail "ended before Escape"
  escape_at=$(e2e_now_ms)
  e2e_tmux send-keys -t "$e2e_case" Escape
  if e2e_pane_wait_end "$e2e_case" 5; then
    e2e_note "ended $(($(e2e_now_ms) - escape_at)) ms after Escape, exit status $(cat "$e2e_work/$e2e_case/status")"
    e2e_pane_check_end "$e2e_case"
    e2e_note "standard error: $(cat "$errors")"
    [ "$(wc -l < "$errors")" = 1 ] || e2e_fail "standard error is not one line: $(cat "$errors")"
    grep -q "^no sound: cannot open ALSA device 'default': ." "$errors" || e2e_fail "standard error does not say why"
  else
    e2e_fail "still running 5 s after Escape"
  fi
fi

while [ "$(e2e_now_ms)" -lt "$sound_ready_at" ]; do sleep 0.05; done
kill -0 "$e2e_recorder_pid" 2> /dev/null || { cat "$capture.log"; echo "the recorder did not start"; exit 1; }

# ---- song-end -------------------------------------------------------------------------------
e2e_case=song-end
from=$(e2e_capture_mark "$capture")
e2e_pane_start "$e2e_case" "$test_program"
e2e_pane_wait_panel "$e2e_case" || true
if e2e_pane_wait_end "$e2e_case" 30; then
  sleep 0.3  # the recorder's own latency
  e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/$e2e_case.raw"
  e2e_pane_check_end "$e2e_case"
  life=$(e2e_pane_life_ms "$e2e_case")
  e2e_match "$e2e_work/$e2e_case.raw"
  final_ms=$((${m_final_order_render_frame:-0} * 1000 / 44100))
  e2e_note "ran ${life} ms; order 44 audible at ${final_ms} ms of song time; sound for ${m_sound_ms:-0} ms"
  e2e_check_audio "$e2e_work/$e2e_case.raw" 0
  if [ "${m_aligned:-0}" = 1 ]; then
    e2e_note "sound stopped ${m_hold_ms} ms after order 44 became audible (the program holds 1508 ms after the pass that saw it)"
    { [ "$m_hold_ms" -ge 1480 ] && [ "$m_hold_ms" -le 1700 ]; } || e2e_fail "hold of ${m_hold_ms} ms"
  fi
  # Order 44 is rendered one ring before it is heard; the program ends 1508 ms after that.
  { [ "$life" -ge $((final_ms + 1450)) ] && [ "$life" -le $((final_ms + 2500)) ]; } ||
    e2e_fail "ended ${life} ms after its start, order 44 being heard from ${final_ms} ms"
else
  e2e_fail "did not end by itself within 30 s"
fi

# ---- escape ---------------------------------------------------------------------------------
e2e_case=escape
from=$(e2e_capture_mark "$capture")
from_ms=$(e2e_now_ms)
e2e_pane_start "$e2e_case" "$test_program"
if e2e_pane_wait_panel "$e2e_case"; then
  while [ "$(e2e_pane_ms_since_start "$e2e_case")" -lt 2000 ]; do sleep 0.01; done
  escape_ms=$(e2e_pane_ms_since_start "$e2e_case")
  escape_at=$(e2e_now_ms)
  e2e_tmux send-keys -t "$e2e_case" Escape
  if e2e_pane_wait_end "$e2e_case" 5; then
    sleep 0.3
    e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/$e2e_case.raw"
    e2e_pane_check_end "$e2e_case"
    life=$(e2e_pane_life_ms "$e2e_case")
    e2e_note "Escape at ${escape_ms} ms, ended at ${life} ms"
    [ $((life - escape_ms)) -le 1000 ] || e2e_fail "took $((life - escape_ms)) ms to end after Escape"
    e2e_match "$e2e_work/$e2e_case.raw"
    e2e_check_audio "$e2e_work/$e2e_case.raw" 0
    e2e_check_stop_after "$from_ms" "$escape_at"
  else
    e2e_fail "still running 5 s after Escape"
  fi
fi

# ---- broken-song ----------------------------------------------------------------------------
e2e_case=broken-song
from=$(e2e_capture_mark "$capture")
e2e_pane_start "$e2e_case" "$broken_program"
if e2e_pane_wait_panel "$e2e_case"; then
  sleep 1.0
  [ ! -e "$e2e_work/$e2e_case/status" ] || e2e_fail "ended before Escape"
  e2e_tmux send-keys -t "$e2e_case" Escape
  if e2e_pane_wait_end "$e2e_case" 5; then
    sleep 0.3
    e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/$e2e_case.raw"
    e2e_pane_check_end "$e2e_case"
    e2e_match "$e2e_work/$e2e_case.raw"
    e2e_note "$((m_capture_frames * 1000 / 44100)) ms recorded while it ran"
    [ "${m_sound:-1}" = 0 ] || e2e_fail "made a sound: ${m_sound_ms} ms"
  else
    e2e_fail "still running 5 s after Escape"
  fi
fi

# ---- stop-continue ----------------------------------------------------------------------------
e2e_case=stop-continue
e2e_shell_start "$e2e_case"
e2e_tmux send-keys -t "$e2e_case" "$(printf '%q' "$test_program")" Enter
if e2e_wait_until 10 sh -c "tmux -S '$e2e_tmux_socket' capture-pane -p -t '$e2e_case' | grep -q 'BRAMBLEWICKETTOR'"; then
  sleep 0.5
  e2e_shell_stop_and_continue "$e2e_case" "$(e2e_shell_child "$e2e_case")"
  sleep 0.5
  e2e_tmux send-keys -t "$e2e_case" Escape
  if e2e_pane_wait_end "$e2e_case" 1; then
    dir=$e2e_work/$e2e_case
    [ "$(cat "$dir/status")" = 0 ] || e2e_fail "exit status $(cat "$dir/status")"
    cmp -s "$dir/before" "$dir/after" || e2e_fail "terminal settings changed: $(cat "$dir/before") -> $(cat "$dir/after")"
    [ "$(e2e_tmux display -p -t "$e2e_case" '#{cursor_flag}')" = 1 ] || e2e_fail "cursor still hidden"
  else
    e2e_fail "still running a second after fg and Escape"
    e2e_tmux send-keys -t "$e2e_case" C-c
  fi
else
  e2e_fail "the panel did not show"
fi

e2e_stop_recorder
e2e_finish
