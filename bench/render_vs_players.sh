#!/usr/bin/env bash
# Whole-song render speed of xmrender side by side with the command-line players xmp and
# openmpt123, where they are installed (a player that is not is left out; with neither, only
# xmrender is timed). Each run is one process rendering one song to /dev/null; its cost is
# the process's CPU time (user + system). Runs are interleaved: every round renders every
# song with every player, the players' order turning from round to round, so a busy moment
# of the machine falls on all of them alike. Each song counts with its fastest round; speed
# is seconds of audio a player makes (its own play-through length) per CPU second.
# Each player's peak memory (maximum resident set) per song comes from one more render to a
# file. Figures only: nothing here passes or fails.
#   bench/render_vs_players.sh [BUILD_DIR [ROUNDS [SONG.xm | FOLDER ...]]]
#   (defaults: build/release, 5 rounds, the program's song and the real songs of the build,
#   XM_REAL_SONGS_DIR or BUILD_DIR/real-songs; see tools/fetch-real-songs.sh; a folder gives
#   every .xm file under it, for instance the songs of game packages taken with apt-get
#   download and dpkg-deb -x)
# The players run at 44,100 Hz, 16-bit stereo, with their own defaults otherwise; extra flags
# through XMP_FLAGS and OPENMPT123_FLAGS (for instance XMP_FLAGS="-i linear").
# XMRENDER_BASELINE=/path/to/another/xmrender times that one too, as "baseline" (a build of
# main beside a branch, say).
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-$root/build/release}")
rounds=${2:-5}
shift $(($# < 2 ? $# : 2))
xmrender=$build/tools/xmrender/xmrender
[ -x "$xmrender" ] || { echo "no $xmrender: cmake --build --preset release --target xmrender" >&2; exit 2; }

songs=()
for given in "$@"; do
  if [ -d "$given" ]; then
    mapfile -t -O ${#songs[@]} songs < <(find "$given" -iname '*.xm' | sort)
  else
    songs+=("$given")
  fi
done
if [ $# -eq 0 ]; then
  real=$(sed -n 's/^XM_REAL_SONGS_DIR:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  [ -n "$real" ] || real=$build/real-songs
  songs=("$root/songs/bramblewickettor.xm")
  if [ -d "$real" ]; then
    mapfile -t -O 1 songs < <(find "$real" -iname '*.xm' | sort)
  else
    echo "no real songs in $real (tools/fetch-real-songs.sh $real): the program's song alone" >&2
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -r -a xmp_flags <<< "${XMP_FLAGS:-}"
read -r -a openmpt_flags <<< "${OPENMPT123_FLAGS:-}"

players=(xmrender)
baseline=${XMRENDER_BASELINE:-}
[ -n "$baseline" ] && players+=(baseline)
command -v xmp > /dev/null && players+=(xmp)
command -v openmpt123 > /dev/null && players+=(openmpt123)

# command_of PLAYER SONG OUTPUT: the command line (in `command`) that renders one play-through
# of SONG, 44,100 Hz 16-bit stereo, to OUTPUT.
command_of() {
  case $1 in
    xmrender) command=("$xmrender" "$2" "$3") ;;
    baseline) command=("$baseline" "$2" "$3") ;;
    xmp) command=(xmp --norc --nocmd -q -f 44100 -b 16 "${xmp_flags[@]}" -o "$3" "$2") ;;
    openmpt123) command=(openmpt123 -q --batch --force --samplerate 44100 --no-float "${openmpt_flags[@]}" -o "$3" "$2") ;;
  esac
}

# render PLAYER SONG OUTPUT: runs that command.
render() {
  local command
  command_of "$@"
  "${command[@]}" > /dev/null 2>&1
}

# Audio seconds each player makes of each song, from one render to a file (PCM bytes / 4 / 44,100),
# and its peak memory in KB.
declare -A audio best peak
for song in "${songs[@]}"; do
  for player in "${players[@]}"; do
    command_of "$player" "$song" "$work/out.raw"
    /usr/bin/time -f %M -o "$work/peak" "${command[@]}" > /dev/null 2>&1
    peak[$player,$song]=$(tail -n 1 "$work/peak")
    bytes=$(stat -c %s "$work/out.raw")
    [ "$player" = xmrender ] || [ "$player" = baseline ] && bytes=$((bytes - 44))  # the WAV header
    audio[$player,$song]=$(awk -v b="$bytes" 'BEGIN { printf "%.6f", b / 4 / 44100 }')
    rm -f "$work/out.raw"
  done
done

# cpu_seconds PLAYER SONG: user + system time of one render to /dev/null.
cpu_seconds() {
  local TIMEFORMAT='%3U %3S' times
  times=$({ time render "$1" "$2" /dev/null; } 2>&1)
  awk -v t="$times" 'BEGIN { split(t, f, " "); printf "%.3f", f[1] + f[2] }'
}

for ((round = 0; round < rounds; ++round)); do
  for song in "${songs[@]}"; do
    for ((i = 0; i < ${#players[@]}; ++i)); do
      player=${players[$(((i + round) % ${#players[@]}))]}
      cpu=$(cpu_seconds "$player" "$song")
      key=$player,$song
      if [ -z "${best[$key]:-}" ] || awk -v a="$cpu" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then
        best[$key]=$cpu
      fi
    done
  done
done

echo "== CPU seconds per song (fastest of $rounds interleaved rounds) and audio seconds made"
printf '%-28s' song
for player in "${players[@]}"; do printf ' %18s' "$player"; done
echo
declare -A total_cpu total_audio
for song in "${songs[@]}"; do
  printf '%-28s' "$(basename "$song")"
  for player in "${players[@]}"; do
    key=$player,$song
    printf ' %8.3f / %7.1f' "${best[$key]}" "${audio[$key]}"
    total_cpu[$player]=$(awk -v a="${total_cpu[$player]:-0}" -v b="${best[$key]}" 'BEGIN { print a + b }')
    total_audio[$player]=$(awk -v a="${total_audio[$player]:-0}" -v b="${audio[$key]}" 'BEGIN { print a + b }')
  done
  echo
done

echo "== peak memory per song (KB, maximum resident set of one render to a file)"
printf '%-28s' song
for player in "${players[@]}"; do printf ' %10s' "$player"; done
echo
declare -A above
for song in "${songs[@]}"; do
  printf '%-28s' "$(basename "$song")"
  for player in "${players[@]}"; do
    printf ' %10s' "${peak[$player,$song]}"
    [ "$player" != xmrender ] && [ "${peak[xmrender,$song]}" -gt "${peak[$player,$song]}" ] &&
      above[$player]=$((${above[$player]:-0} + 1))
  done
  echo
done
for player in "${players[@]}"; do
  [ "$player" = xmrender ] && continue
  echo "xmrender's peak above $player's on ${above[$player]:-0} of ${#songs[@]} songs"
done

echo "== whole set: ${#songs[@]} songs"
for player in "${players[@]}"; do
  awk -v p="$player" -v c="${total_cpu[$player]}" -v a="${total_audio[$player]}" \
    'BEGIN { printf "%-11s %9.1f s of audio in %7.3f CPU s: %7.0fx real time\n", p, a, c, a / c }'
done
ours=$(awk -v c="${total_cpu[xmrender]}" -v a="${total_audio[xmrender]}" 'BEGIN { print a / c }')
for player in "${players[@]}"; do
  [ "$player" = xmrender ] && continue
  awk -v p="$player" -v o="$ours" -v c="${total_cpu[$player]}" -v a="${total_audio[$player]}" \
    'BEGIN { printf "xmrender / %s: %.2fx\n", p, o / (a / c) }'
done
