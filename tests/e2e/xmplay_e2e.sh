#!/usr/bin/env bash
# xmplay on a real sound device: a private PulseAudio with a null sink, whose monitor is
# recorded, and xmplay in an 80x24 tmux pane.
#   song-end     the test song plays to the end of its play-through and xmplay ends by itself
#                with 0; what the sink played equals xmrender's output sample for sample; the
#                screen shows the song's description and a last status line at its end
#   pause        space pauses and space resumes: the recording has one gap of silence, then
#                goes on with the very next frame; Escape ends with 0 (on a server of its own,
#                see below)
#   right-arrow  a song whose first order entry is silent: a right arrow is heard as the next
#                entry within 150 ms, and what is heard is the render from that entry; q ends
#                with 0
#   plain        standard output not a terminal, a bad file between two good ones: one plain
#                line per good file and no escape sequence, one line on standard error naming
#                the bad file, exit code 1 after playing the rest
#   no-sound     no sound server: one line "xmplay: no sound: ..." and exit code 1
#   closed-pipe  `xmplay --loop ... | head -1`: xmplay ends within a second of head, quietly,
#                with exit code 1; into a full device (/dev/full): one line that says why, 1
#   folder       a folder: its XM files in name order, also those in its folders, other files
#                passed over
#   view         at 132x40 the view shows the pattern heard: a paused song's cells in tracker
#                notation, each as the song's generator wrote it for the order shown; resized
#                to 60x20 the status line alone, back to 132x40 the view
#   mute-gain    1 mutes channel 1 and six presses of - take the gain to -6 dB: some seconds
#                later (the device's ring) the sink records exactly the render without channel 1
#                at -6 dB
#   narrow       in a 30-column pane the status line is redrawn in place: nothing scrolls
#   stop-continue  in an interactive shell: SIGSTOP from outside, fg, then q ends xmplay with 0
#                and the terminal as it was
# After every terminal case the terminal settings are as before and the cursor shows.
#   xmplay_e2e.sh XMPLAY XMRENDER AUDIO_MATCH TEST_SONG SILENT_START_SONG BROKEN_SONG
set -euo pipefail

if [ $# -ne 6 ]; then
  echo "usage: $0 XMPLAY XMRENDER AUDIO_MATCH TEST_SONG SILENT_START_SONG BROKEN_SONG" >&2
  exit 2
fi
xmplay=$(realpath "$1")
xmrender=$(realpath "$2")
e2e_audio_match=$(realpath "$3")
test_song=$(realpath "$4")
silent_start_song=$(realpath "$5")
broken_song=$(realpath "$6")
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_require "e2e" tmux pulseaudio pactl parec

e2e_begin

# What the device must receive: the renders of the songs, with their position reports.
"$xmrender" --chunks 600 --reports "$e2e_work/test.reports" "$test_song" "$e2e_work/test.wav"
"$xmrender" --chunks 900 --reports "$e2e_work/silent.reports" "$silent_start_song" "$e2e_work/silent.wav"
use_render() { e2e_render=$e2e_work/$1.wav e2e_reports=$e2e_work/$1.reports; }
# One play-through of the test song, in frames: where xmplay must stop.
"$xmrender" "$test_song" "$e2e_work/play-through.wav"
play_through_frames=$((($(stat -c %s "$e2e_work/play-through.wav") - 44) / 4))

# xmplay's end in a pane: exit status, terminal settings, cursor.
check_end() {
  local dir=$e2e_work/$1 expected=${2:-0}
  [ "$(cat "$dir/status")" = "$expected" ] || e2e_fail "exit status $(cat "$dir/status")"
  cmp -s "$dir/before" "$dir/after" || e2e_fail "terminal settings changed: $(cat "$dir/before") -> $(cat "$dir/after")"
  [ "$(e2e_tmux display -p -t "$1" '#{cursor_flag}')" = 1 ] || e2e_fail "cursor still hidden"
}
screen() { e2e_tmux capture-pane -p -t "$1"; }
# True once the pane's screen holds a status line (the song plays).
shows_status() { screen "$1" | grep -q '^order '; }

# Capture frame i of a slice begun at FROM_MS was played about FROM_MS + i / 44.1 ms.
capture_ms() { echo $(($1 + $2 * 1000 / 44100)); }

# ---- no-sound -------------------------------------------------------------------------------
e2e_case=no-sound
status=0
PULSE_SERVER="unix:$e2e_work/no-server/native" "$xmplay" "$test_song" > "$e2e_work/$e2e_case.out" \
  2> "$e2e_work/$e2e_case.err" < /dev/null || status=$?
e2e_note "exit status $status; standard error: $(cat "$e2e_work/$e2e_case.err")"
[ "$status" = 1 ] || e2e_fail "exit status $status"
[ "$(wc -l < "$e2e_work/$e2e_case.err")" = 1 ] || e2e_fail "standard error is not one line"
grep -q "^xmplay: no sound: cannot open ALSA device 'default': ." "$e2e_work/$e2e_case.err" ||
  e2e_fail "standard error does not say why"

e2e_start_sound_server
capture=$e2e_work/capture.raw
e2e_start_recorder "$capture"
recorder_pid=$e2e_recorder_pid
# The pause case's server has a sink that never rewinds. A sink that does takes back, when a
# stream is paused, what it had mixed ahead (a sink latency, ~20 ms with this recorder) so the
# pause is heard at once; its monitor had recorded that stretch already, and the recording is
# off at the resume by up to that much (a repeat or a skip) though the stream goes on from the
# very next frame. A sink without rewinds plays out what it holds and is recorded exactly.
pause_socket=$e2e_work/pulse/no-rewinds
e2e_sink_options=norewinds=1 e2e_start_sound_server "$pause_socket"
pause_capture=$e2e_work/pause-capture.raw
e2e_start_recorder "$pause_capture" "$pause_socket"
pause_recorder_pid=$e2e_recorder_pid
# An idle null sink runs slow for up to about 2 s once something wakes it.
sound_ready_at=$(($(e2e_now_ms) + 2500))

# ---- plain (meanwhile: the null device needs no server) --------------------------------------
e2e_case=plain
status=0
started=$(e2e_now_ms)
"$xmplay" --null "$test_song" "$broken_song" "$test_song" > "$e2e_work/$e2e_case.out" \
  2> "$e2e_work/$e2e_case.err" < /dev/null || status=$?
took=$(($(e2e_now_ms) - started))
e2e_note "exit status $status after ${took} ms; standard output:"
cat "$e2e_work/$e2e_case.out"
e2e_note "standard error: $(cat "$e2e_work/$e2e_case.err")"
[ "$status" = 1 ] || e2e_fail "exit status $status"
expected_line="$test_song: \"test song\" (xmwriter), 2 channels, 5 patterns, 1 instrument, linear frequencies, 0:0"
[ "$(wc -l < "$e2e_work/$e2e_case.out")" = 2 ] || e2e_fail "not one line per good file"
[ "$(grep -cF "$expected_line" "$e2e_work/$e2e_case.out")" = 2 ] || e2e_fail "the plain lines are not as expected"
! grep -q $'\x1b' "$e2e_work/$e2e_case.out" || e2e_fail "escape sequences in the plain output"
[ "$(cat "$e2e_work/$e2e_case.err")" = "xmplay: $broken_song is not an XM file: it does not start with \"Extended Module: \"" ] ||
  e2e_fail "standard error does not name the bad file and why"
[ "$took" -ge $((2 * play_through_frames * 1000 / 44100)) ] || e2e_fail "did not play both good files to their end"

# ---- closed-pipe ------------------------------------------------------------------------------
e2e_case=closed-pipe
started=$(e2e_now_ms)
set +o pipefail
# (A player that does not notice plays on for ever: timeout ends it, with another status.)
timeout -s KILL 20 "$xmplay" --null --loop "$test_song" 2> "$e2e_work/$e2e_case.err" < /dev/null |
  head -1 > "$e2e_work/$e2e_case.out"
status=${PIPESTATUS[0]}
set -o pipefail
took=$(($(e2e_now_ms) - started))
e2e_note "exit status $status after ${took} ms; standard error: $(cat "$e2e_work/$e2e_case.err")"
[ "$status" = 1 ] || e2e_fail "exit status $status"
[ "$took" -le 1000 ] || e2e_fail "still playing ${took} ms after head ended"
[ ! -s "$e2e_work/$e2e_case.err" ] || e2e_fail "said something about a closed pipe"
grep -qF "$test_song: \"test song\"" "$e2e_work/$e2e_case.out" || e2e_fail "head did not get the song's line"
status=0
"$xmplay" --null "$test_song" > /dev/full 2> "$e2e_work/$e2e_case.err" < /dev/null || status=$?
e2e_note "into /dev/full: exit status $status; standard error: $(cat "$e2e_work/$e2e_case.err")"
[ "$status" = 1 ] || e2e_fail "exit status $status into /dev/full"
[ "$(cat "$e2e_work/$e2e_case.err")" = "xmplay: cannot write to standard output: No space left on device" ] ||
  e2e_fail "a full device is not told as expected"

# ---- folder -------------------------------------------------------------------------------------
e2e_case=folder
folder=$e2e_work/folder
mkdir -p "$folder/b-inner" "$folder/c"
cp "$test_song" "$folder/b-inner/second.xm"
cp "$test_song" "$folder/a-first.song"
cp "$test_song" "$folder/c/third.xm"
echo "not a song" > "$folder/b-notes.xm"
status=0
"$xmplay" --null "$folder" > "$e2e_work/$e2e_case.out" 2> "$e2e_work/$e2e_case.err" < /dev/null || status=$?
e2e_note "exit status $status; standard output:"
cat "$e2e_work/$e2e_case.out"
[ "$status" = 0 ] || e2e_fail "exit status $status"
[ ! -s "$e2e_work/$e2e_case.err" ] || e2e_fail "standard error: $(cat "$e2e_work/$e2e_case.err")"
[ "$(cut -d: -f1 "$e2e_work/$e2e_case.out" | tr '\n' ' ')" = \
  "$folder/a-first.song $folder/b-inner/second.xm $folder/c/third.xm " ] || e2e_fail "not the folder's songs in name order"

while [ "$(e2e_now_ms)" -lt "$sound_ready_at" ]; do sleep 0.05; done
kill -0 "$recorder_pid" 2> /dev/null || { cat "$capture.log"; echo "the recorder did not start"; exit 1; }
kill -0 "$pause_recorder_pid" 2> /dev/null || { cat "$pause_capture.log"; echo "the recorder did not start"; exit 1; }

# ---- song-end -------------------------------------------------------------------------------
e2e_case=song-end
use_render test
from=$(e2e_capture_mark "$capture")
from_ms=$(e2e_now_ms)
e2e_pane_start "$e2e_case" "$xmplay" "$test_song"
if e2e_pane_wait_end "$e2e_case" 30; then
  sleep 0.3  # the recorder's own latency
  e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/$e2e_case.raw"
  check_end "$e2e_case"
  screen "$e2e_case" > "$e2e_work/$e2e_case.screen"
  e2e_match "$e2e_work/$e2e_case.raw"
  e2e_check_audio "$e2e_work/$e2e_case.raw" 0
  if [ "${m_aligned:-0}" = 1 ]; then
    e2e_note "sound stopped at render frame ${m_stop_render_frame}; the play-through ends at ${play_through_frames}"
    { [ "$m_stop_render_frame" -ge "$play_through_frames" ] && [ "$m_stop_render_frame" -le $((play_through_frames + 2 * 884)) ]; } ||
      e2e_fail "did not stop at the end of the play-through"
    start_ms=$(($(cat "$e2e_work/$e2e_case/start") / 1000000))
    e2e_note "first sound $(($(capture_ms "$from_ms" "$m_first_sound") - start_ms)) ms after the start"
  fi
  {
    echo "$test_song"
    echo '  "test song", saved by xmwriter'
    echo '  2 channels, 5 patterns, 1 instrument, linear frequencies'
  } > "$e2e_work/$e2e_case.expected"
  head -3 "$e2e_work/$e2e_case.screen" | diff - "$e2e_work/$e2e_case.expected" || e2e_fail "the description is not as expected"
  sed -n 4p "$e2e_work/$e2e_case.screen" | grep -Eq '^order  44/44  row  3  0:0([0-9]) / 0:0\1  \[#{24}\] *$' ||
    e2e_fail "the last status line is not the song's end: $(sed -n 4p "$e2e_work/$e2e_case.screen")"
else
  e2e_fail "did not end by itself within 30 s"
fi

# ---- pause ------------------------------------------------------------------------------------
e2e_case=pause
from=$(e2e_capture_mark "$pause_capture")
e2e_pane_start "$e2e_case" env PULSE_SERVER="unix:$pause_socket" "$xmplay" "$test_song"
if e2e_wait_until 10 shows_status "$e2e_case"; then
  sleep 1.5
  e2e_tmux send-keys -t "$e2e_case" Space
  sleep 0.6
  screen "$e2e_case" | grep -q 'paused$' || e2e_fail "the status line does not say paused"
  e2e_tmux send-keys -t "$e2e_case" Space
  sleep 1.5
  e2e_tmux send-keys -t "$e2e_case" Escape
  if e2e_pane_wait_end "$e2e_case" 5; then
    sleep 0.3
    e2e_capture_slice "$pause_capture" "$from" "$(e2e_capture_mark "$pause_capture")" "$e2e_work/$e2e_case.raw"
    check_end "$e2e_case"
    e2e_match "$e2e_work/$e2e_case.raw" "" --close-gaps
    e2e_note "${m_gaps:-0} gap(s) of silence, ${m_gap_ms:-0} ms"
    [ "${m_gaps:-0}" = 1 ] || e2e_fail "not one gap of silence"
    { [ "${m_gap_ms:-0}" -ge 400 ] && [ "${m_gap_ms:-0}" -le 900 ]; } || e2e_fail "the gap is not the pause"
    e2e_check_audio "$e2e_work/$e2e_case.raw" 0
  else
    e2e_fail "still running 5 s after Escape"
  fi
else
  e2e_fail "no status line shown"
fi

# ---- right-arrow --------------------------------------------------------------------------------
e2e_case=right-arrow
use_render silent
from=$(e2e_capture_mark "$capture")
from_ms=$(e2e_now_ms)
e2e_pane_start "$e2e_case" "$xmplay" "$silent_start_song"
if e2e_wait_until 10 shows_status "$e2e_case"; then
  sleep 1.5
  key_ms=$(e2e_now_ms)
  e2e_tmux send-keys -t "$e2e_case" Right
  sleep 1.5
  screen "$e2e_case" | grep -Eq '^order +[1-9]' || e2e_fail "the status line does not show a later entry"
  e2e_tmux send-keys -t "$e2e_case" q
  if e2e_pane_wait_end "$e2e_case" 5; then
    sleep 0.3
    e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/$e2e_case.raw"
    check_end "$e2e_case"
    # Entry 0 lasts 256 rows of 3 ticks of 441 frames.
    entry_1=$((256 * 3 * 441))
    e2e_match "$e2e_work/$e2e_case.raw" 7.68
    if [ "${m_aligned:-0}" = 1 ]; then
      # The jump starts a new stream: the frames the server dropped are counted from entry 1.
      [ "$m_lead_frames" -ge "$entry_1" ] || e2e_fail "the sound began before entry 1 of the render"
      m_lead_frames=$((m_lead_frames - entry_1))
    fi
    e2e_check_audio "$e2e_work/$e2e_case.raw" 0
    if [ "${m_aligned:-0}" = 1 ]; then
      heard_after=$(($(capture_ms "$from_ms" "$m_first_sound") - key_ms))
      e2e_note "entry 1 heard ${heard_after} ms after the right arrow"
      [ "$heard_after" -le 150 ] || e2e_fail "heard ${heard_after} ms after the key"
    fi
  else
    e2e_fail "still running 5 s after q"
  fi
else
  e2e_fail "no status line shown"
fi

# ---- view ---------------------------------------------------------------------------------------
e2e_case=view
e2e_pane_size=132x40 e2e_pane_start "$e2e_case" "$xmplay" --loop "$test_song"
if e2e_wait_until 10 shows_status "$e2e_case"; then
  sleep 1
  e2e_tmux send-keys -t "$e2e_case" Space
  e2e_wait_until 5 sh -c "tmux -S '$e2e_tmux_socket' capture-pane -p -t '$e2e_case' | head -1 | grep -q 'paused$'" ||
    e2e_fail "the view does not say paused"
  sleep 0.3
  screen "$e2e_case" > "$e2e_work/$e2e_case.screen"
  e2e_note "the view:"
  sed 's/ *$//' "$e2e_work/$e2e_case.screen" | sed '/^$/d'
  # Pattern p (order p % 5) has C-4 + 3p semitones in channel 1 on row 0 and an octave
  # higher, volume 20, in channel 2 on row 2 (make_test_song).
  order=$(sed -n '1s/^order *\([0-9]*\)\/44 .*/\1/p' "$e2e_work/$e2e_case.screen")
  notes=(C-4 D#4 F#4 A-4 C-5 D#5 F#5 A-5 C-6)
  p=$((${order:-0} % 5))
  empty='... .. .. ...'
  {
    echo "  0 ${notes[p]} 01 .. ... $empty"
    echo "  1 $empty $empty"
    echo "  2 $empty ${notes[p + 4]} 01 20 ..."
    echo "  3 $empty $empty"
  } > "$e2e_work/$e2e_case.expected"
  sed -n 's/ *$//; /^  [0-9] /p' "$e2e_work/$e2e_case.screen" | diff - "$e2e_work/$e2e_case.expected" ||
    e2e_fail "the pattern of order ${order:-?} is not as the song holds it"
  sed -n 2p "$e2e_work/$e2e_case.screen" | grep -q '^"test song"  gain +0 dB  channels 1-2 of 2' ||
    e2e_fail "the song's name and channels are not shown"
  # Resized (SIGWINCH) below 80x24: the status line alone; back: the view again.
  e2e_tmux resize-window -t "$e2e_case" -x 60 -y 20
  e2e_wait_until 5 sh -c "tmux -S '$e2e_tmux_socket' capture-pane -p -t '$e2e_case' | grep -q '^order .* paused *$'" &&
    ! screen "$e2e_case" | grep -q '^"test song"  gain' || e2e_fail "not the status line alone at 60x20: $(screen "$e2e_case")"
  e2e_tmux resize-window -t "$e2e_case" -x 132 -y 40
  e2e_wait_until 5 sh -c "tmux -S '$e2e_tmux_socket' capture-pane -p -t '$e2e_case' | grep -q '^\"test song\"  gain'" ||
    e2e_fail "the view did not come back at 132x40"
  e2e_tmux send-keys -t "$e2e_case" q
  e2e_pane_wait_end "$e2e_case" 5 && check_end "$e2e_case" || e2e_fail "still running 5 s after q"
else
  e2e_fail "no view shown"
fi

# ---- mute-gain ----------------------------------------------------------------------------------
e2e_case=mute-gain
"$xmrender" --seconds 20 --mute 1 --gain -6 --reports "$e2e_work/quiet.reports" "$test_song" "$e2e_work/quiet.wav"
use_render quiet
e2e_pane_start "$e2e_case" "$xmplay" --loop "$test_song"
if e2e_wait_until 10 shows_status "$e2e_case"; then
  sleep 0.5
  e2e_tmux send-keys -t "$e2e_case" 1 - - - - - -
  sleep 0.5
  screen "$e2e_case" > "$e2e_work/$e2e_case.screen"
  { grep -q '^"test song"  gain -6 dB' "$e2e_work/$e2e_case.screen" && grep -q '^     1 muted  ' "$e2e_work/$e2e_case.screen"; } ||
    e2e_fail "the view does not show the gain and mute: $(head -3 "$e2e_work/$e2e_case.screen")"
  # The ring holds 2 s rendered before the keys.
  sleep 3.5
  from=$(e2e_capture_mark "$capture")
  song_ms=$(($(e2e_now_ms) - $(cat "$e2e_work/$e2e_case/start") / 1000000))
  sleep 2.5
  e2e_tmux send-keys -t "$e2e_case" q
  if e2e_pane_wait_end "$e2e_case" 5; then
    sleep 0.3
    e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/$e2e_case.raw"
    check_end "$e2e_case"
    e2e_match "$e2e_work/$e2e_case.raw" "$((song_ms / 1000)).$((song_ms % 1000 / 100))"
    e2e_note "alignment ${m_alignment:-none}: ${m_equal_frames:-0} of ${m_compared_frames:-0} frames equal the render" \
      "without channel 1 at -6 dB"
    [ "${m_alignment:-}" = exact ] || e2e_fail "what the sink recorded is not the render without channel 1 at -6 dB"
    [ "${m_mismatched_frames:-1}" = 0 ] || e2e_fail "${m_mismatched_frames:-?} frames differ from that render"
  else
    e2e_fail "still running 5 s after q"
  fi
else
  e2e_fail "no status line shown"
fi

# ---- narrow -------------------------------------------------------------------------------------
e2e_case=narrow
e2e_pane_size=30x24 e2e_pane_start "$e2e_case" "$xmplay" "$test_song"
if e2e_wait_until 10 shows_status "$e2e_case"; then
  sleep 3
  e2e_note "history $(e2e_tmux display -p -t "$e2e_case" '#{history_size}') lines; the screen:"
  screen "$e2e_case" | sed '/^$/d'
  [ "$(e2e_tmux display -p -t "$e2e_case" '#{history_size}')" = 0 ] || e2e_fail "the screen scrolled"
  [ "$(screen "$e2e_case" | grep -c '^order ')" = 1 ] || e2e_fail "not one status line"
  e2e_pane_wait_end "$e2e_case" 10 && check_end "$e2e_case" || e2e_fail "did not end by itself"
else
  e2e_fail "no status line shown"
fi

# ---- stop-continue ------------------------------------------------------------------------------
e2e_case=stop-continue
e2e_shell_start "$e2e_case"
e2e_tmux send-keys -t "$e2e_case" "$(printf '%q ' "$xmplay" --loop "$test_song")" Enter
if e2e_wait_until 10 shows_status "$e2e_case"; then
  sleep 0.5
  e2e_shell_stop_and_continue "$e2e_case" "$(e2e_shell_child "$e2e_case")"
  sleep 1
  e2e_tmux send-keys -t "$e2e_case" q
  if e2e_pane_wait_end "$e2e_case" 5; then
    check_end "$e2e_case"
  else
    e2e_fail "still running 5 s after fg and q"
    e2e_tmux send-keys -t "$e2e_case" C-c
  fi
else
  e2e_fail "no status line shown"
fi

e2e_stop_pid "$pause_recorder_pid"
e2e_stop_pid "$recorder_pid"
e2e_finish
