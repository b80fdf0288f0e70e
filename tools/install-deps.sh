#!/usr/bin/env bash
# Installs the Debian packages a build needs, if any is missing. Usage: install-deps.sh GROUP...
#   base     make, compiler, CMake, GoogleTest, Google Benchmark, ALSA headers
#   windows  the MinGW-w64 cross compiler (posix threads) and Wine
#   e2e      tmux, a sound server, an X server and key sender for end-to-end runs
#   fuzz     clang with libFuzzer
#   package  pkg-config, for the check that builds the examples against the installed library
#   web      emscripten for the WebAssembly build, Chromium for the page's checks, and npm (for
#            puppeteer-core) unless a node with its npm is there already
# As root it prints the apt-get line and runs it after apt-get update; otherwise it prints
# the line to run and fails.
set -euo pipefail
packages=()
for group in "$@"; do
  case "$group" in
    base) packages+=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libasound2-dev) ;;
    windows) packages+=(g++-mingw-w64-x86-64-posix wine) ;;
    e2e) packages+=(tmux pulseaudio pulseaudio-utils xvfb xdotool valgrind) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    package) packages+=(pkg-config) ;;
    web)
      packages+=(emscripten chromium)
      command -v npm >/dev/null 2>&1 || packages+=(npm)
      ;;
    *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
  esac
done
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
command="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages; run as root: apt-get update && $command" >&2
  exit 1
fi
echo "+ apt-get update && $command"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive $command
