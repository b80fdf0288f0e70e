#!/usr/bin/env bash
# The player as others use it: the C examples built three ways, run, and checked.
#   usage: tests/package/run.sh [BUILD_DIR]      (BUILD_DIR: a built release tree, default build/release)
#
# 1. add_subdirectory() of this source tree, twice: a host project in C with globals and
#    functions of its own named as the player's insides (host_project/), and examples/ given
#    XMPLAYER_SOURCE_DIR;
# 2. `cmake --install BUILD_DIR` into a prefix of its own, then examples/ with find_package();
# 3. a plain `cc -std=c99 ... $(pkg-config --cflags/--libs xmplayer)` against that prefix;
# 4. the README's library-only recipe (-DXMPLAYER_LIBRARY_ONLY=ON: configure, build, install
#    into a prefix of its own): no executable built or installed; examples/ with find_package().
# Every consumer compiles C99 with -Wall -Wextra -Werror -pedantic. Each build's render_wav and
# two_songs must write WAV files byte-identical to xmrender's for two songs, 500 chunks (five
# rings), and pull_frames (333 frames a pull) for one of them; play_file on the null device must
# end by itself with a short song, and stop cleanly (exit code 0) on SIGINT with a long one.
# Work files go to build/package (or $XM_PACKAGE_WORK), left there for a look after a failure.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
work=${XM_PACKAGE_WORK:-$repo/build/package}
jobs=${JOBS:-$(nproc)}
xmrender=$build/tools/xmrender/xmrender

chunks=500
song_a=$repo/tools/testsong/test_song.xm              # 4 channels, one play-through is 5.4 s
song_b=$repo/tests/conformance/vectors/voices_32ch.xm  # 32 channels
short_song=$repo/tests/conformance/vectors/cells_packing.xm  # one play-through is 2.4 s
long_song=$repo/songs/bramblewickettor.xm
c_flags="-Wall -Wextra -Werror -pedantic"
examples=(render_wav two_songs play_file pull_frames)

fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}

# Runs a command with its output in a log of its own; shows the log when the command fails.
logged() {
  local log=$work/logs/$1.log
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "$* (log: $log)"
  fi
}

[ -x "$xmrender" ] || fail "no $xmrender: build the release tree first (make build-release)"
command -v pkg-config >/dev/null || fail "pkg-config is missing (tools/install-deps.sh package)"
rm -rf "$work"
mkdir -p "$work/logs" "$work/expected"

echo "== expected renders: xmrender --chunks $chunks"
for song in "$song_a" "$song_b"; do
  logged "xmrender-$(basename "$song" .xm)" "$xmrender" --chunks "$chunks" "$song" \
    "$work/expected/$(basename "$song" .xm).wav"
done

# The checks every build of the examples passes. $1: the folder with the three programs.
check_examples() {
  local bin=$1 out=$1/out
  local name_a name_b
  name_a=$(basename "$song_a" .xm)
  name_b=$(basename "$song_b" .xm)
  mkdir -p "$out"

  "$bin/render_wav" "$song_a" "$out/render-a.wav" "$chunks" || fail "$bin/render_wav $song_a"
  "$bin/render_wav" "$song_b" "$out/render-b.wav" "$chunks" || fail "$bin/render_wav $song_b"
  cmp "$out/render-a.wav" "$work/expected/$name_a.wav" || fail "render_wav differs from xmrender ($name_a)"
  cmp "$out/render-b.wav" "$work/expected/$name_b.wav" || fail "render_wav differs from xmrender ($name_b)"

  # Pulls of an odd size that never meets a chunk's end give the chunks' frames.
  "$bin/pull_frames" "$song_b" "$out/pull-b.wav" $((chunks * 884)) 333 || fail "$bin/pull_frames $song_b"
  cmp "$out/pull-b.wav" "$work/expected/$name_b.wav" || fail "pull_frames differs from xmrender ($name_b)"

  "$bin/two_songs" "$song_a" "$out/two-a.wav" "$song_b" "$out/two-b.wav" "$chunks" || fail "$bin/two_songs"
  cmp "$out/two-a.wav" "$work/expected/$name_a.wav" || fail "two_songs differs from xmrender ($name_a)"
  cmp "$out/two-b.wav" "$work/expected/$name_b.wav" || fail "two_songs differs from xmrender ($name_b)"

  # A short song ends by itself, after playing through its last order (2).
  local status=0
  timeout 30 "$bin/play_file" --null "$short_song" >"$out/play-end.txt" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$out/play-end.txt" >&2; fail "play_file --null $short_song: exit code $status"; }
  if ! grep -Eq '^order +2 ' "$out/play-end.txt" || [ "$(tail -n 1 "$out/play-end.txt")" != 'The song has ended.' ]; then
    cat "$out/play-end.txt" >&2
    fail "play_file did not play $short_song through to its end"
  fi

  # A long song stops on SIGINT, once the program says it plays (its handler is set by then).
  "$bin/play_file" --null "$long_song" >"$out/play-interrupt.txt" 2>&1 &
  local pid=$! waited=0
  until grep -q '^Playing ' "$out/play-interrupt.txt"; do
    kill -0 "$pid" 2>/dev/null || break
    [ "$waited" -lt 100 ] || { kill -KILL "$pid"; fail "play_file did not start within 10 s"; }
    sleep 0.1
    waited=$((waited + 1))
  done
  sleep 0.5
  kill -INT "$pid" 2>/dev/null || true
  waited=0
  while kill -0 "$pid" 2>/dev/null; do
    [ "$waited" -lt 100 ] || { kill -KILL "$pid"; fail "play_file still runs 10 s after SIGINT"; }
    sleep 0.1
    waited=$((waited + 1))
  done
  status=0
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ] || [ "$(tail -n 1 "$out/play-interrupt.txt")" != 'Stopped.' ]; then
    cat "$out/play-interrupt.txt" >&2
    fail "play_file on SIGINT: exit code $status, not a clean stop"
  fi
}

echo "== 1a. add_subdirectory(): a host project with its own engine, voiceTable, channelTable, RenderChunk, MixVoices"
logged host-configure cmake -S "$repo/tests/package/host_project" -B "$work/host" \
  -DXMPLAYER_SOURCE_DIR="$repo" -DCMAKE_C_FLAGS="$c_flags"
logged host-build cmake --build "$work/host" -j "$jobs"
for program in "${examples[@]}"; do
  # The host's own definitions are the ones in the program (data D, code T).
  defined=$(nm "$work/host/$program" | grep -cE ' [DT] (engine|voiceTable|channelTable|RenderChunk|MixVoices)$' || true)
  [ "$defined" -eq 5 ] || fail "$program does not carry the host's five definitions"
done
check_examples "$work/host"

echo "== 1b. add_subdirectory(): examples/ with XMPLAYER_SOURCE_DIR"
logged subdir-configure cmake -S "$repo/examples" -B "$work/subdir" \
  -DXMPLAYER_SOURCE_DIR="$repo" -DCMAKE_C_FLAGS="$c_flags"
logged subdir-build cmake --build "$work/subdir" -j "$jobs"
check_examples "$work/subdir"

echo "== 2. cmake --install $build, then find_package(xmplayer CONFIG REQUIRED)"
prefix=$work/prefix
logged install cmake --install "$build" --prefix "$prefix"
logged installed-configure cmake -S "$repo/examples" -B "$work/installed" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$c_flags"
logged installed-build cmake --build "$work/installed" -j "$jobs"
check_examples "$work/installed"

echo "== 3. cc -std=c99 with pkg-config --cflags --libs xmplayer"
pc_file=$(find "$prefix" -name xmplayer.pc)
[ -n "$pc_file" ] || fail "no xmplayer.pc under $prefix"
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc_file")
mkdir -p "$work/pkgconfig"
for program in "${examples[@]}"; do
  # The library's own needs come from pkg-config alone; two_songs starts threads itself.
  threads=()
  [ "$program" != two_songs ] || threads=(-pthread)
  # shellcheck disable=SC2046,SC2086  # the flags are words
  logged "cc-$program" cc -std=c99 $c_flags $(pkg-config --cflags xmplayer) "$repo/examples/$program.c" \
    "${threads[@]}" $(pkg-config --libs xmplayer) -o "$work/pkgconfig/$program"
done
check_examples "$work/pkgconfig"

echo "== 4. the library alone: -DXMPLAYER_LIBRARY_ONLY=ON, built, installed, used"
# The README's recipe as written: configure, build everything it defines, install.
libonly=$work/libonly
logged libonly-configure cmake -S "$repo" -B "$libonly/build" -DXMPLAYER_LIBRARY_ONLY=ON
logged libonly-build cmake --build "$libonly/build" -j "$jobs"
logged libonly-install cmake --install "$libonly/build" --prefix "$libonly/prefix"
# No executable was built (CMake's own compiler checks aside) or installed.
built=$(find "$libonly/build" -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print)
[ -z "$built" ] || fail "the library-only build made executables: $built"
installed=$(find "$libonly/prefix" -type f -perm -u+x -print)
[ -z "$installed" ] || fail "the library-only install holds executables: $installed"
[ ! -e "$libonly/prefix/bin" ] || fail "the library-only install has a bin folder"
# The library folder may be lib, lib64 or lib/<triplet>: the patterns say lib*.
for file in include/xmplayer/xmplayer.h 'lib*/libxmplayer.a' 'lib*/cmake/xmplayer/xmplayerConfig.cmake' \
            'lib*/pkgconfig/xmplayer.pc'; do
  [ -n "$(find "$libonly/prefix" -path "$libonly/prefix/$file" -print -quit)" ] ||
    fail "the library-only install lacks $file"
done
logged libonly-examples-configure cmake -S "$repo/examples" -B "$libonly/examples" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$libonly/prefix" -DCMAKE_C_FLAGS="$c_flags"
logged libonly-examples-build cmake --build "$libonly/examples" -j "$jobs"
check_examples "$libonly/examples"

echo "test-package: all four ways build and pass"
