#!/usr/bin/env bash
# The Windows executable under Wine, headless, in an 80x24 tmux pane with a private prefix:
# the console title and the panel must show. Keys never reach a Wine console under tmux, so
#  - the shipped executable is ended with `wineserver -k` once title and panel are seen, and
#    nothing of the prefix may be left running;
#  - the test build whose Escape comes by itself (bramblewickettor_timed_escape.exe) must end
#    on its own through stop, free and ExitProcess with exit code 0, printing nothing more.
# With no sound system Wine's wave device cannot be opened, so both stay silent.
# The program starts at its own entry point; process_start_check.exe, a build of that start,
# must end with exit code 0 (tests/app/process_start_check.cpp says what each bit means).
# xmplay.exe, given, plays the test song on the null device to its end with exit code 0 and one
# plain line on standard output (not a console there), and names a broken file on standard
# error with exit code 1.
#   wine_smoke.sh PROGRAM.exe TIMED_ESCAPE_PROGRAM.exe PROCESS_START_CHECK.exe [XMPLAY.exe]
set -euo pipefail

program=$(realpath "$1")
timed_escape_program=$(realpath "$2")
process_start_check=$(realpath "$3")
xmplay=$([ -z "${4:-}" ] || realpath "$4")
songs=$(cd "$(dirname "$0")/../../tools/testsong" && pwd)
for tool in wine wineserver tmux; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: tools/install-deps.sh windows e2e"; exit 1; }
done
export LC_ALL=C.UTF-8
work=$(mktemp -d)
# No sound system here: Wine's ALSA driver would print its own probing errors into the pane.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
unset DISPLAY WAYLAND_DISPLAY
socket=$work/tmux.sock
tmux_() { tmux -S "$socket" "$@"; }
cleanup() {
  wineserver -k 2>/dev/null || true
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
wait_until() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

started=$(now_ms)
wine wineboot -i > "$work/wineboot.log" 2>&1
# Without this wait the next start stalls on the service manager. Wine's own services can keep
# a server alive after its last program ended: never wait for one for ever.
settle_wine() { timeout 30 wineserver -w || wineserver -k; }
settle_wine
echo "prefix ready after $(($(now_ms) - started)) ms"

title='" Bramblewickettor! " by Tarkel [press ESC to exit]'
cp "$(dirname "$0")/../support/panel_utf8.txt" "$work/panel.txt"
{ cat "$work/panel.txt"; for _ in $(seq 13); do echo; done; } > "$work/screen.txt"

failures=0
fail() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}
screen_matches() { tmux_ capture-pane -p -t "$case_name" | diff -q - "$work/screen.txt" >/dev/null; }
pane_title() { tmux_ display -p -t "$case_name" '#{pane_title}'; }
title_matches() { [ "$(pane_title)" = "$title" ]; }

# start_case NAME EXE: runs EXE under Wine in a pane and waits for its title and panel.
start_case() {
  case_name=$1
  mkdir "$work/$case_name"
  tmux_ new-session -d -s "$case_name" -x 80 -y 24 \
    "cd '$work/$case_name'; exec 3>&2 2> shell-errors; wine '$2' 2>&3 3>&-; echo \$? > status; exec sleep 600"
  started=$(now_ms)
  if ! wait_until 60 screen_matches; then
    fail "panel not shown as expected:"
    tmux_ capture-pane -p -t "$case_name" | diff - "$work/screen.txt" || true
    return 1
  fi
  wait_until 5 title_matches || fail "pane title is '$(pane_title)'"
  echo "[$case_name] title and panel shown after $(($(now_ms) - started)) ms"
}

case_name=process-start
status=0
wine "$process_start_check" || status=$?
settle_wine
echo "[$case_name] exit code $status"
[ "$status" = 0 ] || fail "the program's start-up left faults $status"

if start_case shipped "$program"; then
  wineserver -k
  wait_until 20 test -s "$work/shipped/status" || fail "still running after wineserver -k"
  settle_wine
  echo "[shipped] ended by wineserver -k (status $(cat "$work/shipped/status" 2>/dev/null))"
fi

if start_case timed-escape "$timed_escape_program"; then
  if wait_until 60 test -s "$work/timed-escape/status"; then
    status=$(cat "$work/timed-escape/status")
    echo "[timed-escape] ended by itself after $(($(now_ms) - started)) ms with exit code $status"
    [ "$status" = 0 ] || fail "exit code $status"
    screen_matches || fail "something was printed besides the panel"
  else
    fail "did not end after its Escape"
  fi
  settle_wine
fi

if [ -n "$xmplay" ]; then
  case_name=xmplay
  cp "$songs/test_song.xm" "$songs/broken_song.xm" "$work/"
  status=0
  started=$(now_ms)
  (cd "$work" && timeout 60 wine "$xmplay" --null test_song.xm > xmplay.out 2> xmplay.err) || status=$?
  echo "[$case_name] test song played in $(($(now_ms) - started)) ms, exit code $status: $(tr -d '\r' < "$work/xmplay.out")"
  [ "$status" = 0 ] || fail "exit code $status: $(cat "$work/xmplay.err")"
  tr -d '\r' < "$work/xmplay.out" | grep -qx 'test_song.xm: "test song" (xmwriter), 2 channels, 5 patterns, 1 instrument, linear frequencies, 0:05' ||
    fail "not the song's plain line"
  status=0
  (cd "$work" && timeout 60 wine "$xmplay" --null broken_song.xm > broken.out 2> broken.err) || status=$?
  echo "[$case_name] broken file: exit code $status: $(tr -d '\r' < "$work/broken.err")"
  [ "$status" = 1 ] || fail "exit code $status for the broken file"
  [ "$(tr -d '\r' < "$work/broken.err")" = 'xmplay: broken_song.xm is not an XM file: it does not start with "Extended Module: "' ] ||
    fail "standard error does not name the broken file and why"
  settle_wine
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all Wine checks passed"
