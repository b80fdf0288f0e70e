#!/usr/bin/env bash
# Puts XM songs made by others into DEST, taken from Debian packages without installing them:
# apt-get download, then dpkg-deb -x, keeping only the .xm files. Running it again with the
# songs in place does nothing. Exits non-zero when any package cannot be had.
#   fetch-real-songs.sh DEST
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DEST" >&2
  exit 2
fi
dest=$1
packages=(vor ballz-data heroes-sound-tracks)
# One song each package ships, to tell that its songs are in place.
markers=(mph.xm finalman-quickie.xm heroes01.xm)

have_all=1
for i in "${!packages[@]}"; do
  [ -s "$dest/${packages[$i]}/${markers[$i]}" ] || have_all=0
done
[ $have_all -eq 1 ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt's download helper drops privileges: let it write into the work folder.
chmod 777 "$work"
download() {
  (cd "$work" && apt-get download -q "$@" >/dev/null)
}
if ! download "${packages[@]}"; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "fetch-real-songs: apt-get download failed; as root, apt-get update may help" >&2
    exit 1
  fi
  echo "+ apt-get update" >&2
  apt-get update -qq
  download "${packages[@]}"
fi

mkdir -p "$dest"
for i in "${!packages[@]}"; do
  package=${packages[$i]}
  deb=$(ls "$work/${package}"_*.deb)
  mkdir -p "$work/x-$package" "$dest/$package"
  dpkg-deb -x "$deb" "$work/x-$package"
  find "$work/x-$package" -type f -iname '*.xm' -exec cp {} "$dest/$package/" \;
  if [ ! -s "$dest/$package/${markers[$i]}" ]; then
    echo "fetch-real-songs: $package no longer ships ${markers[$i]}" >&2
    exit 1
  fi
done
echo "fetch-real-songs: $(find "$dest" -iname '*.xm' | wc -l) songs in $dest"
