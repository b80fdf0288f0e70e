#!/usr/bin/env bash
# The page's checks in Chromium: puppeteer-core from the lock file beside this script is put
# into build/web-test (again only when the lock changes), then web_test.mjs runs.
#   run.sh WEB_DIR XMRENDER REAL_SONGS_DIR
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 WEB_DIR XMRENDER REAL_SONGS_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
web=$(cd "$1" && pwd)
xmrender=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
modules=$root/build/web-test
mkdir -p "$modules"
if ! cmp -s "$here/package-lock.json" "$modules/package-lock.json" || [ ! -d "$modules/node_modules/puppeteer-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$modules/"
  (cd "$modules" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
mapfile -t real < <(find "$3" -iname '*.xm' | sort)
if [ ${#real[@]} -eq 0 ]; then
  echo "run.sh: no real songs in $3" >&2
  exit 1
fi
exec node "$here/web_test.mjs" "$modules" "$web" "$xmrender" "$root/songs/bramblewickettor.xm" "${real[@]}"
