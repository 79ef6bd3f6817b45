# The two quick-start commands: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
ARGS ?=

.PHONY: setup configure build run test bench asan asan-build tsan tsan-unit tsan-unit-build fuzz fuzz-build sanitizer-builds clean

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
	@$(MAKE) --no-print-directory asan-build
	@bash scripts/run-tests.sh build-asan -L unit

asan-build:
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVP_SANITIZE=address,undefined -DVP_BUILD_BENCH=OFF -DVP_BUILD_E2E=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)

# ThreadSanitizer build of the player and its tests, in its own tree: the
# unit, gl and e2e tests all run under it.
tsan: setup
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVP_SANITIZE=thread -DVP_BUILD_BENCH=OFF -DVP_BUILD_E2E=ON -DVP_TEST_PROGRAMS= >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@bash scripts/run-tests.sh build-tsan -L 'unit|gl|e2e'

# Its unit stage alone (what CI runs): only the unit test programs whose code
# runs threads of ours (decoding, playback, the caches, workers, the main
# loop's), in the same tree without the e2e tests and the benchmarks.
TSAN_UNIT_TESTS = media_tests media_frames_tests playlist_tests app_core_tests app_tests app_compare_tests \
	app_routes_tests app_ipc_tests ui_shell_tests kevo_tests export_tests review_tests compare_tests \
	color_tests render_unit_tests render_scope_tests ui_tests
# Left out: the kevo suite again without its vector paths (the same threads);
# two loops that run no threads of ours and take minutes under
# ThreadSanitizer: writers killed at 200 moments during a save, and a kevo
# file read cut at every length; and the two automation server tests that
# move 16 and 64 MiB, which on a busy machine outlast the server's 30 s idle
# limit under ThreadSanitizer (make test and make asan run all of these).
TSAN_UNIT_SKIP = ^(nosimd\.|KillDuringSave\.|KevoReaderBounds\.|ServerFixture\.LineLimitIsSixteenMebibytes$$|ShortIdleFixture\.ClientThatStopsReadingIsClosedNeverLeftHalfWay$$)
empty :=
space := $(empty) $(empty)
tsan-unit: setup
	@$(MAKE) --no-print-directory tsan-unit-build
	@bash scripts/run-tests.sh build-tsan -L unit -E '$(TSAN_UNIT_SKIP)'

tsan-unit-build:
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVP_SANITIZE=thread -DVP_BUILD_BENCH=OFF -DVP_BUILD_E2E=OFF "-DVP_TEST_PROGRAMS=$(subst $(space),;,$(strip $(TSAN_UNIT_TESTS)))" >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target $(TSAN_UNIT_TESTS)

fuzz: setup
	@bash scripts/run-fuzz.sh

fuzz-build:
	@FUZZ_BUILD_ONLY=1 FUZZ_BUILD_JOBS=$(JOBS) bash scripts/run-fuzz.sh

# The three sanitizer trees one after another, for building them while
# something else (the tests) keeps the machine only partly busy. The setup
# step is left to whoever runs this first.
sanitizer-builds: asan-build tsan-unit-build fuzz-build

clean:
	@rm -rf $(BUILD) build-asan build-tsan build-fuzz
