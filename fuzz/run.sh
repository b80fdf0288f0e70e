#!/usr/bin/env bash
# Builds the loader fuzz target with clang, libFuzzer, AddressSanitizer (with its leak checker)
# and UndefinedBehaviorSanitizer in its own build folder, seeds it with the loader test fixtures
# and the conformance songs (and the small real songs in $XM_REAL_SONGS_DIR, if set), and runs it for SECONDS seconds. A crash, a leak, a sanitizer report,
# an allocation above the limit or a broken promise of a loaded song fails the run.
#   fuzz/run.sh SECONDS [BUILD_DIR]
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS [BUILD_DIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build-fuzz}
conformance=${XM_CONFORMANCE_DIR:-$root/tests/conformance/vectors}

"$root/tools/install-deps.sh" base fuzz

instrument="-g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DXM_FUZZ=ON \
  -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$instrument" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j2 --target xm_fuzz_loader make_fuzz_seeds

seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$artifacts"
"$build/fuzz/make_fuzz_seeds" "$seeds"
if [ -d "$conformance" ]; then
  find "$conformance" -maxdepth 1 -name '*.xm' -exec cp {} "$seeds/" \;
fi
if [ -n "${XM_REAL_SONGS_DIR:-}" ] && [ -d "$XM_REAL_SONGS_DIR" ]; then
  find "$XM_REAL_SONGS_DIR" -iname '*.xm' -size -64k -exec cp {} "$seeds/" \;
fi
echo "fuzz: $(ls "$seeds" | wc -l) seeds, running for $seconds s"

# New inputs go to the corpus folder; the seeds stay as they are. No single allocation of the
# loader may reach 64 MB: the inputs are at most 64 KB.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/xm_fuzz_loader" "$corpus" "$seeds" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=64 \
  -artifact_prefix="$artifacts/" -print_final_stats=1
