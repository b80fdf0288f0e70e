# make run    build the player and play its song (Escape ends it)
# make test   build everything and run every test
BUILD ?= build/release
JOBS ?= $(shell nproc)

.PHONY: run test deps build

deps:
	tools/install-deps.sh base

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/bramblewickettor

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
