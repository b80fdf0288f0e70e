# make run    install what is missing, build the player and play its song (Escape ends it)
# make web    install what is missing and build the page in build/web (web/README.md)
# make test   install what is missing, build everything and run every check: the native tests,
#             then the Windows executable built and started under Wine
# Missing Debian packages are installed by tools/install-deps.sh (as root; otherwise it prints
# the apt-get line to run).
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
PROGRAM := build/release/app/bramblewickettor
WINDOWS_PROGRAMS := build/windows/app

# The checks of `make test`, run in this order. A further check joins with one line here and
# its target below, for example:
#   TEST_STEPS += test-preset-asan        (a configure preset built and tested; see below)
#   TEST_STEPS += test-fuzz               (test-fuzz: ; fuzz/run.sh 60)
#   TEST_STEPS += test-real-songs         (test-real-songs: ; tools/fetch-real-songs.sh ...)
TEST_STEPS := test-real-songs test-native test-windows test-preset-asan test-preset-tsan test-fuzz
TEST_STEPS += test-e2e-windows
TEST_STEPS += test-package
TEST_STEPS += test-wine-render
TEST_STEPS += test-web

# Steps share build folders and apt: never run them side by side.
.NOTPARALLEL:
.PHONY: run test clean deps-run deps-test build-program build-release test-native test-windows test-real-songs test-fuzz \
        test-package test-wine-render web deps-web test-web bench-web

run: deps-run build-program
	$(PROGRAM)

test: deps-test $(TEST_STEPS)
	@echo "make test: all checks passed"

deps-run:
	tools/install-deps.sh base

deps-test:
	tools/install-deps.sh base windows e2e package web

deps-web:
	tools/install-deps.sh base web

# The program and what it links, nothing else: the first `make run` stays short.
build-program:
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target bramblewickettor

build-release:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test-native: deps-test build-release
	ctest --preset release -j $(JOBS)

test-windows: deps-test
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	@size=$$(stat -c %s $(WINDOWS_PROGRAMS)/bramblewickettor.exe); song=$$(stat -c %s songs/bramblewickettor.xm); \
	  echo "Windows executable: $$size bytes (stripped), $$((size - song)) without its song"
	timeout 600 tests/app/wine_smoke.sh $(WINDOWS_PROGRAMS)/bramblewickettor.exe \
	    $(WINDOWS_PROGRAMS)/bramblewickettor_timed_escape.exe $(WINDOWS_PROGRAMS)/process_start_check.exe \
	    build/windows/tools/xmplay/xmplay.exe

# xmrender.exe under Wine renders the conformance songs, the real songs and the program's song
# byte for byte as the Linux xmrender does.
test-wine-render: deps-test test-real-songs
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target xmrender
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target xmrender
	timeout 900 tests/output/wine_xmrender.sh build/windows/tools/xmrender/xmrender.exe \
	    build/release/tools/xmrender/xmrender tests/conformance/vectors build/real-songs songs

# The page in build/web: the library as WebAssembly (Debian's emscripten), xmplayer.mjs, the
# worklet, the page and its styles, for any static server (web/README.md).
web: deps-web
	cmake --preset web
	cmake --build --preset web -j $(JOBS)

# The page in headless Chromium: renders byte for byte as xmrender's at 48,000 and 44,100 Hz
# (the program's song and the real songs), and the page plays, mutes and seeks (tests/web).
test-web: deps-test test-real-songs web
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target xmrender
	timeout 900 tests/web/run.sh build/web build/release/tools/xmrender/xmrender build/real-songs

# Not a check: the page's ready time and the worklet's share of one core for the program's song.
bench-web: deps-test web
	tests/web/run.sh --bench build/web songs/bramblewickettor.xm

# Songs from Debian packages that nobody here wrote; the loader's tests read their bytes.
test-real-songs: deps-test
	tools/fetch-real-songs.sh build/real-songs

# The loader under libFuzzer with address and undefined-behaviour checks, for a minute.
test-fuzz:
	fuzz/run.sh 60

# The library as others use it: the C examples built with add_subdirectory(), find_package()
# after `cmake --install`, and pkg-config, then run and checked against xmrender (tests/package).
test-package: deps-test build-release
	JOBS=$(JOBS) tests/package/run.sh build/release

# Any configure preset that has tests (debug, asan, tsan), e.g. `make test-preset-asan`.
test-preset-%: deps-test
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

clean:
	rm -rf build

include tests/e2e/e2e.mk
