#!/usr/bin/env bash
# A player at 48,000 Hz on the platform's device: a private PulseAudio whose null sink runs at
# 48,000 Hz (so nothing is resampled), its monitor recorded.
#   rate-48000   the song plays once (repeat count 0) and stops by itself: what the sink
#                played equals `xmrender --rate 48000 --repeat 0` sample for sample, and after
#                the song's end the device hears silence, nothing of the ring played before
#   rate_device_e2e.sh RATE_PLAYER XMRENDER AUDIO_MATCH TEST_SONG
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 RATE_PLAYER XMRENDER AUDIO_MATCH TEST_SONG" >&2
  exit 2
fi
rate_player=$(realpath "$1")
xmrender=$(realpath "$2")
e2e_audio_match=$(realpath "$3")
test_song=$(realpath "$4")
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_require "e2e" pulseaudio pactl parec

e2e_begin
e2e_rate=48000
e2e_render=$e2e_work/render.wav
e2e_reports=$e2e_work/render.reports
"$xmrender" --rate "$e2e_rate" --repeat 0 --reports "$e2e_reports" "$test_song" "$e2e_render"

e2e_start_sound_server
capture=$e2e_work/capture.raw
e2e_start_recorder "$capture"
sound_ready_at=$(($(e2e_now_ms) + 2500))
while [ "$(e2e_now_ms)" -lt "$sound_ready_at" ]; do sleep 0.05; done
kill -0 "$e2e_recorder_pid" 2> /dev/null || { cat "$capture.log"; echo "the recorder did not start"; exit 1; }

e2e_case=rate-48000
from=$(e2e_capture_mark "$capture")
song_frames=$((($(stat -c %s "$e2e_render") - 44) / 4))
# The song, then as long again of what must be silence.
seconds=$((song_frames * 2 / e2e_rate + 3))
"$rate_player" "$test_song" "$e2e_rate" "$seconds" 0 > "$e2e_work/$e2e_case.out" 2>&1 ||
  e2e_fail "rate_player: $(cat "$e2e_work/$e2e_case.out")"
e2e_note "$(tail -n 1 "$e2e_work/$e2e_case.out")"
grep -q ' ended$' "$e2e_work/$e2e_case.out" || e2e_fail "the player does not say that the song ended"
sleep 0.3  # the recorder's own latency
e2e_capture_slice "$capture" "$from" "$(e2e_capture_mark "$capture")" "$e2e_work/$e2e_case.raw"
e2e_match "$e2e_work/$e2e_case.raw"
e2e_check_audio "$e2e_work/$e2e_case.raw" 0
if [ "${m_aligned:-0}" = 1 ]; then
  # Sound ends where the song ends: nothing after it (no stale ring), nothing of it missing.
  e2e_note "sound stopped at frame ${m_stop_render_frame} of the song's ${song_frames}"
  [ "${m_past_render:-1}" = 0 ] || e2e_fail "${m_past_render} frames of sound after the song's end"
  [ "$m_stop_render_frame" -ge $((song_frames - e2e_rate / 10)) ] || e2e_fail "the song's end was not heard"
fi

e2e_stop_recorder
e2e_finish
