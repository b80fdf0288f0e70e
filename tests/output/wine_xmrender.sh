#!/usr/bin/env bash
# The Windows xmrender under Wine against the Linux one: every song found in the given folders
# (the conformance songs, the real songs) rendered by both, one play-through with its reports,
# must give the same bytes. Headless, with a private prefix that is removed afterwards.
#   wine_xmrender.sh XMRENDER.exe XMRENDER FOLDER...
set -euo pipefail
windows_xmrender=$(realpath "$1")
linux_xmrender=$(realpath "$2")
shift 2
for tool in wine wineserver; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: tools/install-deps.sh windows"; exit 1; }
done
mapfile -t songs < <(find -L "$@" -iname '*.xm' -type f | sort)
if [ "${#songs[@]}" -eq 0 ]; then
  echo "no songs in $*"
  exit 1
fi

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wine wineboot -i > "$work/wineboot.log" 2>&1
# Wine's own services can keep a server alive after its last program ended: never wait for ever.
timeout 30 wineserver -w || wineserver -k

failures=0
for song in "${songs[@]}"; do
  name=$(basename "$song")
  cp "$song" "$work/song.xm"
  "$linux_xmrender" --reports "$work/linux.txt" "$work/song.xm" "$work/linux.wav"
  if ! (cd "$work" && wine "$windows_xmrender" --reports windows.txt song.xm windows.wav); then
    echo "FAIL $name: the Windows xmrender failed"
    failures=$((failures + 1))
    continue
  fi
  if cmp -s "$work/linux.wav" "$work/windows.wav" && cmp -s "$work/linux.txt" "$work/windows.txt"; then
    echo "same   $name ($(stat -c %s "$work/linux.wav") bytes)"
  else
    echo "FAIL $name: $(cmp "$work/linux.wav" "$work/windows.wav" 2>&1 | head -1)" \
      "$(cmp "$work/linux.txt" "$work/windows.txt" 2>&1 | head -1)"
    failures=$((failures + 1))
  fi
  rm -f "$work"/linux.* "$work"/windows.*
done
if [ "$failures" -ne 0 ]; then
  echo "$failures of ${#songs[@]} songs rendered differently under Wine"
  exit 1
fi
echo "all ${#songs[@]} songs rendered byte for byte the same under Wine"
