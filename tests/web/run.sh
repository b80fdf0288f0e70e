#!/usr/bin/env bash
# The page's checks in Chromium: puppeteer-core from the lock file beside this script is put
# into build/web-test (again only when the lock changes), then web_test.mjs runs.
# With --bench, the benchmark (bench.mjs) instead.
#   run.sh WEB_DIR XMRENDER REAL_SONGS_DIR
#   run.sh --bench WEB_DIR SONG
set -euo pipefail
bench=0
if [ "${1:-}" = --bench ]; then
  bench=1
  shift
fi
if [ $# -ne $((3 - bench)) ]; then
  echo "usage: $0 WEB_DIR XMRENDER REAL_SONGS_DIR | --bench WEB_DIR SONG" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
web=$(cd "$1" && pwd)
modules=$root/build/web-test
mkdir -p "$modules"
if ! cmp -s "$here/package-lock.json" "$modules/package-lock.json" || [ ! -d "$modules/node_modules/puppeteer-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$modules/"
  (cd "$modules" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
if [ $bench -eq 1 ]; then
  exec node "$here/bench.mjs" "$modules" "$web" "$2"
fi
xmrender=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
mapfile -t real < <(find "$3" -iname '*.xm' | sort)
if [ ${#real[@]} -eq 0 ]; then
  echo "run.sh: no real songs in $3" >&2
  exit 1
fi
exec node "$here/web_test.mjs" "$modules" "$web" "$xmrender" "$root/songs/bramblewickettor.xm" "${real[@]}"
