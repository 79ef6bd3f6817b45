# The two quick-start commands: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
ARGS ?=

.PHONY: setup configure build run test bench asan tsan tsan-unit fuzz clean

setup:
	@bash scripts/setup-deps.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-player.sh $(BUILD)/vestrelplayer $(ARGS)

test: build
	@bash scripts/run-tests.sh $(BUILD)

bench: build
	@bash scripts/run-bench.sh $(BUILD)

# AddressSanitizer with UndefinedBehaviorSanitizer (halting on the first report)
# over the unit tests, in its own tree (the e2e tests it does not run are not
# built there).
asan: setup
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVP_SANITIZE=address,undefined -DVP_BUILD_BENCH=OFF -DVP_BUILD_E2E=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@bash scripts/run-tests.sh build-asan -L unit

# ThreadSanitizer build of the player and its tests, in its own tree: the
# unit, gl and e2e tests all run under it.
tsan: setup
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVP_SANITIZE=thread -DVP_BUILD_BENCH=OFF -DVP_BUILD_E2E=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@bash scripts/run-tests.sh build-tsan -L 'unit|gl|e2e'

# Its unit stage alone (what CI runs): the same tree without the e2e tests
# and the benchmarks, which that stage does not need.
tsan-unit: setup
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVP_SANITIZE=thread -DVP_BUILD_BENCH=OFF -DVP_BUILD_E2E=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@bash scripts/run-tests.sh build-tsan -L unit

fuzz: setup
	@bash scripts/run-fuzz.sh

clean:
	@rm -rf $(BUILD) build-asan build-tsan build-fuzz
