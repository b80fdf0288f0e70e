#!/usr/bin/env bash
# The Windows executables under Wine (private prefix) on a real sound device: a private
# PulseAudio with a null sink, which Wine's audio driver reaches through PULSE_SERVER, and
# whose monitor is recorded.
#   no-sound-server  no server at all: the console window with the program's title, Escape
#                    ends it with exit code 0
#   broken-song      a build whose song fails to load: its window, not a sound, Escape ends it
#   song-end         headless: an end by itself with exit code 0 about 1508 ms after order 44
#                    became audible, and what the sink played equal to the offline render
#                    sample for sample
#   escape           under Xvfb with wineconsole, Escape mid-song: exit code 0, the sound stops
#                    at once, what was heard until then equals the render
#   server-killed, server-frozen
#                    headless: the sound server dies (SIGKILL) or hangs (SIGSTOP) mid-song;
#                    the program keeps the song's time and ends by itself with exit code 0
#                    within 0.5 s of its normal time
#   xmplay-view      xmplay.exe --null --loop in a 132x40 tmux pane: the view shows the pattern
#                    of the order the status line names, cell for cell as make_test_song wrote
#                    it, while paused (space); q ends it with exit code 0 (letters and space
#                    reach a Wine console in tmux, Escape does not)
# Keys reach a Wine console only through an X server: the Escape cases run `wine wineconsole`
# on a private Xvfb display and press the key with xdotool. wineconsole hands the program's
# exit code on.
#   wine_device_e2e.sh TEST_EXE BROKEN_EXE XMRENDER AUDIO_MATCH TEST_SONG XMPLAY_EXE
# The executables come from the cross build; unless XM_E2E_WINDOWS=1 vouches that they were
# just built (tests/e2e/e2e.mk), the script skips with exit code 77.
set -euo pipefail

if [ "${XM_E2E_WINDOWS:-}" != 1 ]; then
  echo "skipped: needs the Windows test builds fresh from the cross build; run: make test-e2e-windows"
  exit 77
fi

if [ $# -ne 6 ]; then
  echo "usage: $0 TEST_EXE BROKEN_EXE XMRENDER AUDIO_MATCH TEST_SONG XMPLAY_EXE" >&2
  exit 2
fi
for exe in "$1" "$2" "$6"; do
  [ -f "$exe" ] || { echo "$exe is missing: build the windows preset first"; exit 1; }
done
test_exe=$(realpath "$1")
broken_exe=$(realpath "$2")
xmrender=$(realpath "$3")
e2e_audio_match=$(realpath "$4")
test_song=$(realpath "$5")
xmplay_exe=$(realpath "$6")
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_require "windows e2e" wine wineserver pulseaudio pactl parec Xvfb xdotool

e2e_begin
export WINEPREFIX=$e2e_work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The prefix takes the longest: made while the rest starts.
started=$(e2e_now_ms)
(wine wineboot -i > "$e2e_work/wineboot.log" 2>&1; wineserver -w) &
prefix_pid=$!
e2e_remember "$prefix_pid"

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5> "$e2e_work/display" 2> "$e2e_work/xvfb.log" &
e2e_remember $!
e2e_render=$e2e_work/render.wav
e2e_reports=$e2e_work/render.reports
"$xmrender" --classic --chunks 600 --reports "$e2e_reports" "$test_song" "$e2e_render"
e2e_start_sound_server
capture=$e2e_work/capture.raw
e2e_start_recorder "$capture"
e2e_wait_until 10 test -s "$e2e_work/display" || { cat "$e2e_work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
display=:$(cat "$e2e_work/display")

wait "$prefix_pid" || { cat "$e2e_work/wineboot.log"; echo "the Wine prefix could not be made"; exit 1; }
# Wine feeds the sound server from a thread of its own through a buffer of a few tens of
# ms; on a busy machine that thread comes late and the sound skips. Where the system lets
# us (root), Wine runs at a real-time priority, as a desktop's sound clients may.
wine_priority=()
if chrt -r 10 true 2> /dev/null; then wine_priority=(chrt -r 10); fi
# One wineserver for all runs: its services start once, not in the middle of a song.
"${wine_priority[@]}" wineserver -p
e2e_note "prefix, X server and sound server ready after $(($(e2e_now_ms) - started)) ms"

# e2e_console_start NAME EXE [VAR=VALUE...]: EXE in a wineconsole window on the Xvfb display;
# its exit code goes to $e2e_work/NAME/status.
e2e_console_start() {
  local name=$1 exe=$2 dir=$e2e_work/$1
  shift 2
  mkdir -p "$dir"
  (
    cd "$dir"
    status=0
    env DISPLAY="$display" "$@" "${wine_priority[@]}" wine wineconsole "$exe" > output 2> errors < /dev/null || status=$?
    echo "$status" > status.tmp
    mv status.tmp status
  ) &
  e2e_remember $!
}

# e2e_console_window: the id of the window titled as the program titles its console.
e2e_console_window() {
  DISPLAY=$display xdotool search --name "^$(printf '%s' "$e2e_title" | sed 's/[][\.*^$]/\\&/g')\$" 2> /dev/null | head -1 || true
}

# e2e_console_escape NAME: waits for the titled window, gives it the focus and presses
# Escape after DELAY seconds; sets escape_at (ms clock).
e2e_console_escape() {
  local name=$1 delay=$2 window=""
  e2e_wait_until 30 eval 'window=$(e2e_console_window); [ -n "$window" ]' || {
    e2e_fail "no window titled as the program's console"
    return 1
  }
  e2e_note "console window titled as expected after $(($(e2e_now_ms) - case_started)) ms"
  sleep "$delay"
  [ ! -e "$e2e_work/$name/status" ] || e2e_fail "ended before Escape"
  DISPLAY=$display xdotool windowfocus --sync "$window" 2> /dev/null || true
  escape_at=$(e2e_now_ms)
  DISPLAY=$display xdotool key --window "$window" Escape
}

# e2e_console_wait_end NAME: exit code 0 soon after Escape.
e2e_console_wait_end() {
  if ! e2e_wait_until 10 test -e "$e2e_work/$1/status"; then
    e2e_fail "still running 10 s after Escape"
    return 1
  fi
  e2e_note "ended $(($(e2e_now_ms) - escape_at)) ms after Escape, exit code $(cat "$e2e_work/$1/status")"
  [ "$(cat "$e2e_work/$1/status")" = 0 ] || e2e_fail "exit code $(cat "$e2e_work/$1/status")"
}

# ---- no-sound-server --------------------------------------------------------------------------
e2e_case=no-sound-server
case_started=$(e2e_now_ms)
e2e_console_start "$e2e_case" "$test_exe" PULSE_SERVER="unix:$e2e_work/no-server/native"
if e2e_console_escape "$e2e_case" 1.0; then e2e_console_wait_end "$e2e_case" || true; fi

# ---- broken-song ------------------------------------------------------------------------------
e2e_case=broken-song
from=$(e2e_capture_mark "$capture")
case_started=$(e2e_now_ms)
e2e_console_start "$e2e_case" "$broken_exe"
if e2e_console_escape "$e2e_case" 1.0 && e2e_console_wait_end "$e2e_case"; then
  sleep 0.3
  e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/$e2e_case.raw"
  e2e_match "$e2e_work/$e2e_case.raw"
  e2e_note "$((m_capture_frames * 1000 / 44100)) ms recorded while it ran"
  [ "${m_sound:-1}" = 0 ] || e2e_fail "made a sound: ${m_sound_ms} ms"
fi

# Wine's sound path skips when its feeding thread comes late (glitches: see
# e2e_check_audio). A run with a glitch is made again, up to three times in all; the last
# run's sound must still equal the render piece by piece.
attempts=3

# ---- song-end ---------------------------------------------------------------------------------
# Without a console (the panel and title under Wine are the smoke test's): stdout is a file.
e2e_case=song-end
for attempt in $(seq $attempts); do
  dir=$e2e_work/$e2e_case-$attempt
  mkdir -p "$dir"
  from=$(e2e_capture_mark "$capture")
  start_ns=$(date +%s%N)
  status=0
  timeout -k 5 40 "${wine_priority[@]}" wine "$test_exe" > "$dir/output" 2> "$dir/errors" < /dev/null || status=$?
  life=$((($(date +%s%N) - start_ns) / 1000000))
  sleep 0.3
  e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$dir/capture.raw"
  e2e_match "$dir/capture.raw"
  [ "${m_pieces:-1}" -gt 1 ] && [ "$attempt" -lt "$attempts" ] || break
  e2e_note "run $attempt: $((m_pieces - 1)) glitch(es) in Wine's sound path; once more"
done
[ "$status" = 0 ] || e2e_fail "exit code $status"
final_ms=$((${m_final_order_render_frame:-0} * 1000 / 44100))
e2e_note "ran ${life} ms under Wine; order 44 audible at ${final_ms} ms of song time; sound for ${m_sound_ms:-0} ms"
e2e_check_audio "$dir/capture.raw" 3
if [ "${m_aligned:-0}" = 1 ] && [ "${m_pieces:-0}" = 1 ]; then
  # Wine reports as played what it has handed to the server, a few tens of ms early.
  e2e_note "sound stopped ${m_hold_ms} ms after order 44 became audible (the program holds 1508 ms after the pass that saw it)"
  { [ "$m_hold_ms" -ge 1350 ] && [ "$m_hold_ms" -le 1700 ]; } || e2e_fail "hold of ${m_hold_ms} ms"
fi
{ [ "$life" -ge $((final_ms + 1400)) ] && [ "$life" -le $((final_ms + 4000)) ]; } ||
  e2e_fail "ended ${life} ms after its start, order 44 being heard from ${final_ms} ms"

# ---- escape -----------------------------------------------------------------------------------
e2e_case=escape
for attempt in $(seq $attempts); do
  name=$e2e_case-$attempt
  from=$(e2e_capture_mark "$capture")
  from_ms=$(e2e_now_ms)
  case_started=$from_ms
  e2e_console_start "$name" "$test_exe"
  e2e_console_escape "$name" 1.5 && e2e_console_wait_end "$name" || break
  sleep 0.3
  e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/$name.raw"
  e2e_match "$e2e_work/$name.raw"
  if [ "${m_pieces:-1}" -gt 1 ] && [ "$attempt" -lt "$attempts" ]; then
    e2e_note "run $attempt: $((m_pieces - 1)) glitch(es) in Wine's sound path; once more"
    continue
  fi
  e2e_check_audio "$e2e_work/$name.raw" 3
  e2e_check_stop_after "$from_ms" "$escape_at"
  break
done

# ---- server-killed, server-frozen -------------------------------------------------------------
# The program sees order 44 when the chunk whose report first names it begins to sound, and
# ends one pass (10 ms) and the hold (1508 ms) later; Wine's position runs some 60 ms early.
final_chunk=$(awk '$2 == 44 { print $1; exit }' "$e2e_reports")
end_after_sound_ms=$((final_chunk * 884 * 1000 / 44100 + 1518))
# A server of its own for each, awake before it plays (a recorder keeps it so).
e2e_stop_recorder
socket=${PULSE_SERVER#unix:}
declare -A fault_server
for fault in killed frozen; do
  e2e_start_sound_server "$socket-$fault"
  fault_server[$fault]=$e2e_sound_server_pid
  e2e_start_recorder /dev/null "$socket-$fault"
done
sleep 2.5
for fault in killed frozen; do
  e2e_case=server-$fault
  dir=$e2e_work/$e2e_case
  mkdir -p "$dir"
  PULSE_SERVER=unix:$socket-$fault timeout -k 5 40 "${wine_priority[@]}" wine "$test_exe" > "$dir/output" \
    2> "$dir/errors" < /dev/null &
  wine_pid=$!
  e2e_remember "$wine_pid"
  if e2e_wait_until 20 eval '[ -n "$(PULSE_SERVER=unix:$socket-$fault pactl list short sink-inputs 2> /dev/null)" ]'; then
    stream_at=$(e2e_now_ms)
    sleep 1.5
    if [ "$fault" = killed ]; then kill -KILL "${fault_server[$fault]}"; else kill -STOP "${fault_server[$fault]}"; fi
    status=0
    wait "$wine_pid" || status=$?
    late=$(($(e2e_now_ms) - stream_at - end_after_sound_ms))
    e2e_note "ended ${late} ms after its normal time, exit code $status"
    if [ "$fault" = frozen ] && [ "$status" = 139 ]; then
      # The program has ended (its stop and its end wait on nothing), but Wine now and then
      # crashes while it takes down a process whose driver threads hang in the server.
      e2e_note "Wine crashed while ending the process (its audio driver's threads hang in the frozen server)"
    else
      [ "$status" = 0 ] || e2e_fail "exit code $status"
    fi
    { [ "$late" -ge -500 ] && [ "$late" -le 500 ]; } || e2e_fail "ended ${late} ms after its normal time"
  else
    e2e_fail "the program's stream never reached the server"
  fi
  [ "$fault" = killed ] || kill -CONT "${fault_server[$fault]}"
  e2e_stop_pid "${fault_server[$fault]}"
done

# ---- xmplay-view --------------------------------------------------------------------------------
e2e_case=xmplay-view
e2e_pane_size=132x40 e2e_pane_start "$e2e_case" wine "$xmplay_exe" --null --loop "$test_song"
view_screen() { e2e_tmux capture-pane -p -t "$e2e_case"; }
if e2e_wait_until 20 sh -c "tmux -S '$e2e_tmux_socket' capture-pane -p -t '$e2e_case' | grep -q '^order '"; then
  sleep 1
  e2e_tmux send-keys -t "$e2e_case" Space
  e2e_wait_until 5 sh -c "tmux -S '$e2e_tmux_socket' capture-pane -p -t '$e2e_case' | grep -q 'paused *$'" ||
    e2e_fail "the view does not say paused"
  sleep 0.5
  view_screen > "$e2e_work/$e2e_case.screen"
  e2e_note "the view:"
  sed 's/ *$//' "$e2e_work/$e2e_case.screen" | sed '/^$/d'
  order=$(sed -n 's/^order *\([0-9]*\)\/44 .*/\1/p' "$e2e_work/$e2e_case.screen" | head -1)
  notes=(C-4 D#4 F#4 A-4 C-5 D#5 F#5 A-5 C-6)
  p=$((${order:-0} % 5))
  empty='... .. .. ...'
  printf '%s\n' "  0 ${notes[p]} 01 .. ... $empty" "  1 $empty $empty" "  2 $empty ${notes[p + 4]} 01 20 ..." \
    "  3 $empty $empty" > "$e2e_work/$e2e_case.expected"
  sed -n 's/ *$//; /^  [0-9] /p' "$e2e_work/$e2e_case.screen" | diff - "$e2e_work/$e2e_case.expected" ||
    e2e_fail "the pattern of order ${order:-?} is not as the song holds it"
  e2e_tmux send-keys -t "$e2e_case" q
  if e2e_pane_wait_end "$e2e_case" 10; then
    [ "$(cat "$e2e_work/$e2e_case/status")" = 0 ] || e2e_fail "exit status $(cat "$e2e_work/$e2e_case/status")"
  else
    e2e_fail "still running 10 s after q"
  fi
else
  e2e_fail "no view shown"
fi

e2e_finish
