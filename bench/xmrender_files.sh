#!/usr/bin/env bash
# xmrender's wall time, CPU time and peak resident memory per input (GNU time), for inputs that
# are not songs (/dev/zero with a time limit, a file of zeros of ZERO_MB megabytes) and for
# songs rendered to a WAV file in a temporary folder. Figures only: nothing here passes or fails.
#   bench/xmrender_files.sh XMRENDER [SONG.xm ...]      (ZERO_MB defaults to 1024)
set -euo pipefail
xmrender=$(realpath "${1:?usage: bench/xmrender_files.sh XMRENDER [SONG.xm ...]}")
shift
[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line: what, wall s, user+sys s, peak KB, exit code.
measure() {
  local what=$1
  shift
  /usr/bin/time -o "$work/time" -f "%e %U %S %M %x" "$@" > /dev/null 2> "$work/stderr" || true
  read -r wall user sys peak code < <(tail -n 1 "$work/time" | sed 's/^Command .* status //')
  awk -v w="$what" -v e="$wall" -v u="$user" -v s="$sys" -v m="$peak" -v c="$code" \
    'BEGIN { printf "%-34s %8.2f s wall %8.2f s cpu %9.1f MB peak  exit %s\n", w, e, u + s, m / 1024, c }'
}

measure "/dev/zero (at most 10 s)" timeout 10 "$xmrender" /dev/zero "$work/out.wav"
zero_mb=${ZERO_MB:-1024}
dd if=/dev/zero of="$work/zeros" bs=1M count="$zero_mb" status=none
measure "${zero_mb} MB of zeros" "$xmrender" "$work/zeros" "$work/out.wav"
rm -f "$work/zeros"
for song in "$@"; do
  measure "$(basename "$song")" "$xmrender" "$song" "$work/out.wav"
done
