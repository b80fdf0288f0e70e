#!/usr/bin/env bash
# The real program in an 80x24 tmux pane with a UTF-8 locale: its panel on screen and nothing
# else, the pane title, arrow and function keys ignored, Escape ending it promptly with exit
# code 0; Ctrl+C, SIGTERM and SIGHUP ending it by their signal. After every way out the
# terminal settings are those from before and the cursor shows. Without a terminal, standard output gets exactly the panel: UTF-8 or raw code
# page 437 by the locale.
# With no sound device the program stays silent, so only keys and signals end it; standard
# error, kept off the screen, then holds at most the one line that says why.
#   terminal_e2e.sh PROGRAM
set -euo pipefail

program=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is missing: tools/install-deps.sh e2e"; exit 1; }
export LC_ALL=C.UTF-8
work=$(mktemp -d)
socket=$work/tmux.sock
tmux_() { tmux -S "$socket" "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

title='" Bramblewickettor! " by Tarkel [press ESC to exit]'
cp "$(dirname "$0")/../support/panel_utf8.txt" "$work/panel.txt"
# The pane shows the panel and 13 blank lines below it.
{ cat "$work/panel.txt"; for _ in $(seq 13); do echo; done; } > "$work/screen.txt"

failures=0
fail() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
wait_until() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}
screen_matches() { tmux_ capture-pane -p -t "$case_name" | diff -q - "$work/screen.txt" >/dev/null; }
pane() { tmux_ display -p -t "$case_name" "$1"; }
# errors_say_why FILE: nothing, or the one line that says why there is no sound.
errors_say_why() {
  [ ! -s "$1" ] && return
  { [ "$(wc -l < "$1")" = 1 ] && grep -q '^no sound: .' "$1"; } || fail "printed on standard error: $(head -c 300 "$1")"
}

# run_case NAME WAY: starts the program, checks the running state, ends it by WAY and checks
# the terminal afterwards.
run_case() {
  case_name=$1
  local way=$2 dir=$work/$1
  mkdir "$dir"
  # The pane's shell keeps running through Ctrl+C (a trap, not an ignore, which the program
  # would inherit) to record the exit status and the terminal settings after the program. Its
  # own report of a killed child goes to a file, and so does the program's standard error.
  tmux_ new-session -d -s "$case_name" -x 80 -y 24 \
    "trap : INT; cd '$dir'; stty -g > before; exec 3>&2 2> shell-errors; \
     sh -c 'echo \$\$ > pid; exec \"\$0\"' '$program' 2> errors 3>&-; \
     echo \$? > status; stty -g > after; exec sleep 600"
  if ! wait_until 10 screen_matches; then
    fail "panel not shown as expected:"
    tmux_ capture-pane -p -t "$case_name" | diff - "$work/screen.txt" || true
    return
  fi
  [ "$(pane '#{pane_title}')" = "$title" ] || fail "pane title is '$(pane '#{pane_title}')'"
  [ "$(pane '#{cursor_flag}')" = 0 ] || fail "cursor shown while running"
  local pid
  pid=$(cat "$dir/pid")

  local expected_status started
  case "$way" in
    escape)
      tmux_ send-keys -t "$case_name" Up Down Left Right Home End PageUp F1 F5 F12 q Enter
      sleep 0.3
      [ ! -e "$dir/status" ] || fail "ended by a key other than Escape"
      started=$(now_ms)
      tmux_ send-keys -t "$case_name" Escape
      expected_status=0 ;;
    ctrl-c) started=$(now_ms); tmux_ send-keys -t "$case_name" C-c; expected_status=130 ;;
    sigterm) started=$(now_ms); kill -TERM "$pid"; expected_status=143 ;;
    sighup) started=$(now_ms); kill -HUP "$pid"; expected_status=129 ;;
  esac
  if ! wait_until 5 test -s "$dir/after"; then
    fail "still running 5 s after $way"
    kill -KILL "$pid" 2>/dev/null || true
    return
  fi
  local elapsed=$(($(now_ms) - started))
  echo "[$case_name] ended after ${elapsed} ms with status $(cat "$dir/status")"
  [ "$elapsed" -lt 2000 ] || fail "took ${elapsed} ms to end"
  [ "$(cat "$dir/status")" = "$expected_status" ] || fail "exit status $(cat "$dir/status"), expected $expected_status"
  cmp -s "$dir/before" "$dir/after" || fail "terminal settings changed: $(cat "$dir/before") -> $(cat "$dir/after")"
  [ "$(pane '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
  screen_matches || fail "something was printed besides the panel"
  errors_say_why "$dir/errors"
}

for way in escape ctrl-c sigterm sighup; do run_case "$way" "$way"; done

# No terminal at all: no title, no key mode, only the panel bytes; SIGTERM ends it.
iconv -f UTF-8 -t IBM437 < "$work/panel.txt" > "$work/panel.cp437"
for locale in C.UTF-8 C; do
  case_name="pipe-$locale"
  LC_ALL=$locale LANG= LC_CTYPE= "$program" < /dev/null > "$work/out" 2> "$work/err" &
  pid=$!
  sleep 0.5
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 143 ] || fail "exit status $status after SIGTERM"
  expected=$work/panel.cp437
  [ "$locale" = C ] || expected=$work/panel.txt
  cmp -s "$work/out" "$expected" || { fail "standard output is not the panel"; od -c "$work/out" | head -5; }
  errors_say_why "$work/err"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all terminal checks passed"
