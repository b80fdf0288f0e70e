# Shared parts of the end-to-end scripts; sourced, never run.
#
# Every process started here is remembered by its id and ended by that id on the way out
# (e2e_cleanup, installed as the EXIT trap by e2e_begin). Nothing is taken from the user's
# environment: a private work folder holds the sound server's runtime folder, the tmux
# socket, the Wine prefix and every capture.

# e2e_require GROUPS TOOL...: ends the script with 1 when a TOOL is missing, naming the
# tools/install-deps.sh GROUPS that bring it.
e2e_require() {
  local groups=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: tools/install-deps.sh $groups"; exit 1; }
  done
}

# The panel as a UTF-8 terminal shows it, shared with the other terminal tests.
e2e_panel_file=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)/panel_utf8.txt

e2e_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# e2e_wait_until SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
e2e_wait_until() {
  local deadline=$(($(e2e_now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(e2e_now_ms)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

e2e_failures=0
e2e_case=setup
e2e_fail() {
  echo "FAIL [$e2e_case]: $*"
  e2e_failures=$((e2e_failures + 1))
}
e2e_note() { echo "[$e2e_case] $*"; }

# Ends the script: 0 when no check failed.
e2e_finish() {
  if [ "$e2e_failures" -ne 0 ]; then
    echo "$e2e_failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

e2e_pids=()
e2e_remember() {
  e2e_pids+=("$1")
  echo "$1" >> "$e2e_work/pids"
}

# Ends a process started here: SIGTERM, then SIGKILL after a second.
e2e_stop_pid() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || return 0
  for i in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.02
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

e2e_cleanup() {
  set +e
  local i
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2> /dev/null; fi
  if [ -n "${e2e_tmux_socket:-}" ] && [ -S "$e2e_tmux_socket" ]; then tmux -S "$e2e_tmux_socket" kill-server 2> /dev/null; fi
  for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do e2e_stop_pid "${e2e_pids[$i]}"; done
  if [ -s "${e2e_work:-}/watchdog.pid" ]; then kill "$(cat "$e2e_work/watchdog.pid")" 2> /dev/null; fi
  if [ -n "${e2e_work:-}" ]; then rm -rf "$e2e_work"; fi
  return 0
}

# A script killed outright (SIGKILL to it, its process group or its tree, as by a test
# timeout) runs no trap: a watchdog outside its session and tree then ends what it had
# started, by the ids in $e2e_work/pids, the Wine prefix's processes and the tmux server,
# and removes the work folder. The trap ends the watchdog by its id.
e2e_start_watchdog() {
  setsid -f bash -c '
    echo $$ > "$2/watchdog.pid"
    exec > /dev/null 2>&1 < /dev/null
    while kill -0 "$1" 2> /dev/null; do sleep 1; done
    [ -d "$2/prefix" ] && WINEPREFIX=$2/prefix wineserver -k
    tmux -S "$3" kill-server
    [ -f "$2/pids" ] && while read -r pid; do kill -KILL "$pid"; done < "$2/pids"
    rm -rf "$2"' watchdog "$$" "$e2e_work" "$e2e_tmux_socket"
  e2e_wait_until 5 test -s "$e2e_work/watchdog.pid" || true
}

# e2e_begin: the private work folder and environment, and the trap that cleans up.
e2e_begin() {
  e2e_work=$(mktemp -d /tmp/xm-e2e-XXXXXX)
  trap e2e_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  export LC_ALL=C.UTF-8 LANG=C.UTF-8
  export HOME=$e2e_work XDG_RUNTIME_DIR=$e2e_work
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER PULSE_SINK
  # The client library never starts a server of its own.
  printf 'autospawn = no\n' > "$e2e_work/client.conf"
  export PULSE_CLIENTCONFIG=$e2e_work/client.conf
  e2e_tmux_socket=$e2e_work/tmux.sock
  e2e_start_watchdog
}

e2e_tmux() { tmux -S "$e2e_tmux_socket" "$@"; }

# ---- the sound server ---------------------------------------------------------------------
# e2e_start_sound_server [SOCKET]: a private PulseAudio with one null sink at 44,100 Hz,
# 16-bit stereo, reached at SOCKET. Without SOCKET: at unix:$e2e_work/pulse/native, which
# PULSE_SERVER then names for every client started afterwards. e2e_sound_server_pid is its id.
# e2e_sink_options, if set, adds arguments to the null sink's module.
e2e_start_sound_server() {
  local runtime=$e2e_work/pulse socket=${1:-$e2e_work/pulse/native}
  mkdir -p "$runtime"
  cat > "$runtime/null.pa" <<EOF
load-module module-null-sink sink_name=nullsink rate=${e2e_rate:-44100} channels=2 format=s16le ${e2e_sink_options:-}
set-default-sink nullsink
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
EOF
  pulseaudio -n -F "$runtime/null.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    ${E2E_PULSE_PRIORITY:---realtime=no --high-priority=no} --log-target=stderr >> "$runtime/server.log" 2>&1 &
  e2e_sound_server_pid=$!
  e2e_remember "$e2e_sound_server_pid"
  [ -n "${1:-}" ] || export PULSE_SERVER=unix:$socket
  if ! e2e_wait_until 15 env PULSE_SERVER="unix:$socket" pactl info > /dev/null 2>&1; then
    echo "the sound server did not start:"
    cat "$runtime/server.log"
    return 1
  fi
}

# e2e_start_recorder FILE [SOCKET]: records the null sink's monitor (of the server at SOCKET,
# else of PULSE_SERVER's) as raw 16-bit stereo frames.
e2e_start_recorder() {
  local server=()
  [ -z "${2:-}" ] || server=(--server="unix:$2")
  parec "${server[@]}" -d nullsink.monitor --format=s16le --rate="${e2e_rate:-44100}" --channels=2 --latency-msec=20 \
    > "$1" 2> "$1.log" &
  e2e_recorder_pid=$!
  e2e_remember "$e2e_recorder_pid"
}

e2e_stop_recorder() { e2e_stop_pid "$e2e_recorder_pid"; }

# ---- the program in a terminal --------------------------------------------------------------
e2e_title='" Bramblewickettor! " by Tarkel [press ESC to exit]'

# The 80x24 screen with the panel and nothing else: $e2e_work/screen.txt.
e2e_write_expected_screen() {
  {
    cat "$e2e_panel_file"
    for _ in $(seq 13); do echo; done
  } > "$e2e_work/screen.txt"
}

# e2e_pane_start NAME COMMAND...: runs COMMAND in a new 80x24 tmux pane (e2e_pane_size, as
# COLUMNSxROWS, for another size). The pane's shell
# writes into $e2e_work/NAME/: start and end (ns clock) around the command, its exit status,
# and the terminal settings before and after it. The command's standard error goes to the
# screen, where anything it prints shows.
e2e_pane_start() {
  local name=$1 dir=$e2e_work/$1 command=""
  shift
  mkdir -p "$dir"
  for word in "$@"; do command+=" $(printf '%q' "$word")"; done
  local size=${e2e_pane_size:-80x24}
  e2e_tmux new-session -d -s "$name" -x "${size%x*}" -y "${size#*x}" \
    "trap : INT; cd '$dir'; stty -g > before; exec 3>&2 2> shell-errors; \
     date +%s%N > start; $command 2>&3 3>&-; echo \$? > status.tmp; date +%s%N > end; \
     stty -g > after; mv status.tmp status; exec sleep 600"
}

# e2e_shell_start NAME: an interactive shell with job control in a new 80x24 pane, in
# $e2e_work/NAME/, its prompt "$ ", and the terminal settings it has in before.
e2e_shell_start() {
  mkdir -p "$e2e_work/$1"
  e2e_tmux new-session -d -s "$1" -x 80 -y 24 "cd '$e2e_work/$1'; PS1='$ ' exec bash --norc --noprofile -i"
  e2e_tmux send-keys -t "$1" "stty -g > before" Enter
}

# e2e_shell_child NAME: the id of the process the pane's shell runs (the newest).
e2e_shell_child() { pgrep -n -P "$(e2e_tmux display -p -t "$1" '#{pane_pid}')"; }

# e2e_shell_stop_and_continue NAME PID: stops PID from outside (SIGSTOP: no handler runs),
# waits until the shell has taken the terminal back, and continues it in the foreground with
# fg; its exit status goes to status, the terminal settings after it to after.
e2e_shell_stop_and_continue() {
  kill -STOP "$2"
  e2e_wait_until 5 sh -c "tmux -S '$e2e_tmux_socket' capture-pane -p -t '$1' | grep -q Stopped" ||
    e2e_fail "the shell did not see the stop"
  e2e_tmux send-keys -t "$1" 'fg; echo $? > status.tmp; stty -g > after; mv status.tmp status' Enter
}

e2e_pane_screen_matches() { e2e_tmux capture-pane -p -t "$1" | diff -q - "$e2e_work/screen.txt" > /dev/null; }

# e2e_pane_wait_panel NAME: true once the pane shows exactly the panel (10 s at most).
e2e_pane_wait_panel() {
  if ! e2e_wait_until 10 e2e_pane_screen_matches "$1"; then
    e2e_fail "panel not shown as expected:"
    e2e_tmux capture-pane -p -t "$1" | diff - "$e2e_work/screen.txt" || true
    return 1
  fi
}

# e2e_pane_wait_end NAME SECONDS: true once the command in the pane has ended.
e2e_pane_wait_end() { e2e_wait_until "$2" test -e "$e2e_work/$1/status"; }

# Milliseconds between the pane's start mark and now, or between its start and end marks.
e2e_pane_ms_since_start() { echo $((($(date +%s%N) - $(cat "$e2e_work/$1/start")) / 1000000)); }
e2e_pane_life_ms() { echo $((($(cat "$e2e_work/$1/end") - $(cat "$e2e_work/$1/start")) / 1000000)); }

# e2e_pane_check_end NAME: exit status 0, the terminal as before, the cursor shown, and
# nothing on the screen but the panel.
e2e_pane_check_end() {
  local dir=$e2e_work/$1
  [ "$(cat "$dir/status")" = 0 ] || e2e_fail "exit status $(cat "$dir/status")"
  cmp -s "$dir/before" "$dir/after" || e2e_fail "terminal settings changed: $(cat "$dir/before") -> $(cat "$dir/after")"
  [ "$(e2e_tmux display -p -t "$1" '#{cursor_flag}')" = 1 ] || e2e_fail "cursor still hidden"
  e2e_pane_screen_matches "$1" || { e2e_fail "something was printed besides the panel:"; e2e_tmux capture-pane -p -t "$1"; }
}

# ---- captures ---------------------------------------------------------------------------------
# The capture grows while the recorder runs; a case takes the bytes written between two marks.
e2e_capture_mark() { echo $(($(stat -c %s "$1") / 4 * 4)); }

# e2e_capture_slice CAPTURE FROM TO OUT
e2e_capture_slice() { tail -c +$(($2 + 1)) "$1" | head -c $(($3 - $2)) > "$4" || true; }

# e2e_match CAPTURE [SECONDS [OPTION...]]: runs the comparison against the render (for a
# capture whose sound begins mid-song: near SECONDS into it; "" for the start), with further
# options of audio_match; its NAME=VALUE lines become shell variables m_NAME.
e2e_match() {
  local line capture=$1 lead=()
  [ -z "${2:-}" ] || lead=(--lead-near "$2")
  shift $(($# < 2 ? $# : 2))
  "$e2e_audio_match" "${lead[@]}" "$@" "$capture" "$e2e_render" "$e2e_reports" > "$capture.match" ||
    e2e_fail "the capture could not be compared"
  unset "${!m_@}"
  while IFS='=' read -r key value; do
    [[ $key =~ ^[a-z0-9_]+$ ]] && printf -v "m_$key" '%s' "$value"
  done < "$capture.match"
}

# e2e_check_audio CAPTURE MAX_GLITCHES (after e2e_match CAPTURE): the sound heard is the
# render, sample for sample, from the frames the server kept of the stream's start to the
# stop. A glitch is a place where the sound path lost or repeated time (an underrun of a
# driver that runs late): the pieces on both sides must still equal the render exactly.
e2e_check_audio() {
  local glitches_allowed=$2
  if [ "${m_sound:-0}" != 1 ]; then
    e2e_fail "nothing was heard"
    return
  fi
  if [ "${m_aligned:-0}" != 1 ]; then
    e2e_fail "the sound does not resemble the render"
    return
  fi
  local glitches=$((m_pieces - 1))
  e2e_note "audio: ${m_compared_frames} frames heard; the server dropped the first ${m_lead_frames} frames of the stream;" \
    "${m_equal_frames} equal to the render sample for sample (correlation ${m_correlation}), ${glitches} glitch(es)"
  [ "$m_alignment" = exact ] || e2e_fail "no stretch of the sound equals the render sample for sample"
  [ "$m_lead_frames" -le 4410 ] || e2e_fail "the first ${m_lead_frames} frames of the song were not heard"
  if [ "$glitches" -eq 0 ]; then
    [ "$m_mismatched_frames" = 0 ] || e2e_fail "${m_mismatched_frames} frames differ from the render"
  else
    grep '^piece_' "$1.match" | sed "s/^/[$e2e_case] glitch: /"
    [ "$glitches" -le "$glitches_allowed" ] || e2e_fail "${glitches} glitch(es) in the sound"
    [ "$m_unmatched_frames" -le 8820 ] || e2e_fail "${m_unmatched_frames} frames match no part of the render"
  fi
}

# e2e_check_stop_after FROM_MS KEY_MS (after e2e_match): the sound stopped at once after the
# key. Capture frame i of a slice begun at FROM_MS was played about FROM_MS + i / 44.1 ms
# (less the recorder's own latency, a few tens of ms).
e2e_check_stop_after() {
  [ "${m_sound:-0}" = 1 ] || return 0
  local stopped=$(($1 + (m_last_sound + 1) * 1000 / 44100))
  local late=$((stopped - $2))
  e2e_note "the sound stopped ${late} ms after Escape"
  { [ "$late" -ge -100 ] && [ "$late" -le 400 ]; } || e2e_fail "the sound did not stop at once after Escape (${late} ms)"
}
