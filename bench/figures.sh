#!/usr/bin/env bash
# Every figure of the program's cost in one run: offline render speed (whole play-throughs
# of the program's song and of the real songs, in process and through xmrender, and beside
# the command-line players xmp and openmpt123 where they are installed), the live
# program on a real sound device (bench/live_program.sh), and the Windows executable's size
# without the song it carries. Figures only: nothing here passes or fails.
#   bench/figures.sh [BUILD_DIR [WINDOWS_BUILD_DIR [SECONDS]]]
#   (defaults build/release, build/windows, 60; real songs from tools/fetch-real-songs.sh)
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-$root/build/release}")
windows=${2:-$root/build/windows}
seconds=${3:-60}
song=$root/songs/bramblewickettor.xm

"$root/tools/fetch-real-songs.sh" "$build/real-songs" > /dev/null
mapfile -t real_songs < <(find "$build/real-songs" -iname '*.xm' | sort)

echo "== offline render, whole play-throughs, in process (fastest of 5)"
"$build/bench/playthrough_bench" --repeat 5 "$song" "${real_songs[@]}"

echo "== xmrender to /dev/null (load, length pre-pass, render, WAV writing; fastest of 5)"
song_seconds=$("$build/tools/xmrender/xmrender" "$song" - | wc -c | awk '{printf "%.3f", ($1 - 44) / 4 / 44100}')
best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$build/tools/xmrender/xmrender" "$song" /dev/null
  ms=$((($(date +%s%N) - start) / 1000))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
awk -v s="$song_seconds" -v us="$best" 'BEGIN { printf "bramblewickettor.xm %.1f s of song in %.1f ms wall: %.0fx real time\n", s, us / 1000, s * 1e6 / us }'

echo "== side by side with xmp and openmpt123 where installed (CPU time, fastest of 5 interleaved rounds)"
"$root/bench/render_vs_players.sh" "$build" 5

echo "== Windows executable"
if [ -f "$windows/app/bramblewickettor.exe" ]; then
  exe=$(stat -c %s "$windows/app/bramblewickettor.exe")
  xm=$(stat -c %s "$song")
  echo "bramblewickettor.exe $exe bytes, song $xm bytes: $((exe - xm)) bytes without the song"
else
  echo "not built ($windows): cmake --preset windows && cmake --build --preset windows"
fi

"$root/bench/live_program.sh" "$build" "$seconds"
