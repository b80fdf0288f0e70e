#!/usr/bin/env bash
# Puts MOD songs made by others into DEST, taken from Debian packages without installing them
# (apt-get download, then dpkg-deb -x), for bench/compare_players.py. Each file is named after
# its package and its own name. Running it again with the songs in place does nothing.
#   fetch-mod-songs.sh DEST
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DEST" >&2
  exit 2
fi
dest=$1
packages=(tecnoballz-data tuxmath-data bugsquish gemdropx)
if [ -d "$dest" ] && [ "$(find "$dest" -iname '*.mod' | wc -l)" -ge 20 ]; then exit 0; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt's download helper drops privileges: let it write into the work folder.
chmod 777 "$work"
(cd "$work" && apt-get download -q "${packages[@]}" >/dev/null)
mkdir -p "$dest"
for package in "${packages[@]}"; do
  deb=$(ls "$work/${package}"_*.deb)
  mkdir -p "$work/x-$package"
  dpkg-deb -x "$deb" "$work/x-$package"
  find "$work/x-$package" -type f -iname '*.mod' -print0 |
    while IFS= read -r -d '' song; do cp "$song" "$dest/${package%-data}_$(basename "$song")"; done
done
echo "fetch-mod-songs: $(find "$dest" -iname '*.mod' | wc -l) songs in $dest"
