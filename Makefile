# gameshell: the two set-up commands are `make demo` and `make test`; both install what they
# need on a fresh Debian 12 machine first.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
DEBUG_DIR := build/debug-asan
FUZZ_DIR := build/fuzz
TSAN_DIR := build/tsan
CMAKE_GEN := -G Ninja

.PHONY: all deps build build-debug build-demo demo screenshots api-docs test test-tsan bench fuzz \
	format clean

all: build

deps:
	scripts/install-deps

$(RELEASE_DIR)/build.ninja:
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

$(DEBUG_DIR)/build.ninja:
	cmake -S . -B $(DEBUG_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DGS_SANITIZE=ON -DGS_BENCH=OFF

# Release build of the player, the content tool and the benchmarks.
build: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# The programs the demo and the pictures use, and nothing else (no tests, no benchmarks).
DEMO_TARGETS := gameshell gameshell-content gameshell-devserver
build-demo: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target $(DEMO_TARGETS)

# The whole boot against the local devserver: the demo app 1.0.1, its signed update to 1.0.2,
# two player starts (scripts/run-demo; everything in build/demo).
demo: build-demo
	scripts/run-demo $(RELEASE_DIR)

# The reference docs written from the type registry: docs/api.md, docs/api.lua (annotations
# for Lua language servers) and docs/layout.schema.json. A test fails when the committed
# files differ from what the registry gives, so run this after registering members.
api-docs: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target gameshell
	$(RELEASE_DIR)/apps/player/gameshell --api-docs docs

# Pictures of the demo UI drawn by the offscreen renderer (the README shows them); the motion
# strip is the motion screen at these seconds after its start; the ease plot is drawn by the
# engine too.
MOTION_TIMES = 0.15 0.35 0.6 0.9 1.3 2.0
screenshots: build
	scripts/build-demo-content $(RELEASE_DIR)
	mkdir -p docs/images
	$(RELEASE_DIR)/apps/player/gameshell --data build/screenshots-data --headless --screen 720x1280 \
	  --seconds 20 --screenshot-at 60 --screenshot docs/images/sample_panel.png \
	  --exec samples/preview/sample_panel.lua
	$(RELEASE_DIR)/apps/player/gameshell --data build/screenshots-data --headless --screen 720x1280 \
	  --seconds 20 --screenshot-at 100 --screenshot docs/images/board.png \
	  --exec samples/preview/board.lua --lua-path samples/demo/lua --input samples/preview/board-taps.txt
	$(RELEASE_DIR)/apps/player/gameshell --data build/screenshots-data --headless --screen 720x1280 \
	  --seconds 20 --screenshot-at 60 --screenshot docs/images/masks.png \
	  --exec samples/preview/masks.lua
	$(RELEASE_DIR)/apps/player/gameshell --data build/screenshots-data --headless --screen 720x1280 \
	  --seconds 20 --screenshot-at 60 --screenshot docs/images/chat_panel.png \
	  --exec samples/preview/chat_panel.lua --lua-path samples/demo/lua
	$(RELEASE_DIR)/apps/player/gameshell --data build/screenshots-data --headless --screen 720x1280 \
	  --fixed-dt 0.0166667 --seconds 20 --screenshot-at 60 --screenshot docs/images/particle_panel.png \
	  --exec samples/preview/particle_panel.lua
	$(RELEASE_DIR)/apps/player/gameshell --data build/screenshots-data --headless --screen 720x1280 \
	  --fixed-dt 0.0166667 --seconds 20 --screenshot-at 60 --screenshot docs/images/knight.png \
	  --lua-path samples/demo/lua \
	  --exec samples/preview/knight.lua
	$(RELEASE_DIR)/apps/player/gameshell --data build/screenshots-data --headless --screen 720x1280 \
	  --fixed-dt 0.0166667 --seconds 20 --screenshot-at 60 --screenshot docs/images/layered.png \
	  --lua-path samples/demo/lua --exec samples/preview/layered.lua
	$(RELEASE_DIR)/apps/content/gameshell-content --app apps/demo preview samples/demo \
	  --bundle ui/sample --asset SamplePanel --screen 720x1280 --outline --out docs/images/preview.png
	CONSOLE_SCREENSHOT=$(CURDIR)/docs/images/console.png $(RELEASE_DIR)/tests/gameshell_tests \
	  --gtest_filter='ConsoleBrowserTest.*'
	rm -rf build/screenshots-data/startup
	$(RELEASE_DIR)/apps/player/gameshell --data build/screenshots-data/startup --headless \
	  --screen 720x1280 --fixed-dt 0.0166667 --frames 45 --screenshot docs/images/startup.png
	rm -rf build/screenshots-data/motion && mkdir -p build/screenshots-data/motion
	for t in $(MOTION_TIMES); do \
	  MOTION_AT=$$t $(RELEASE_DIR)/apps/player/gameshell --data build/screenshots-data --headless \
	    --screen 720x1280 --fixed-dt 0.0166667 --seconds 30 --screenshot-at 60 \
	    --screenshot build/screenshots-data/motion/$$t.png --exec samples/preview/motion.lua \
	    --lua-path samples/demo/lua || exit 1; \
	done
	$(RELEASE_DIR)/apps/pictures/gameshell-pictures strip docs/images/motion_strip.png 320 \
	  $(foreach t,$(MOTION_TIMES),build/screenshots-data/motion/$(t).png)
	$(RELEASE_DIR)/apps/pictures/gameshell-pictures eases docs/images/eases.png
	$(RELEASE_DIR)/apps/player/gameshell --data build/screenshots-data --headless --screen 720x1280 \
	  --seconds 20 --screenshot-at 200 --screenshot docs/images/lists.png \
	  --input samples/preview/lists_fling.txt --exec samples/preview/lists_panel.lua

# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, then every test.
test: deps $(DEBUG_DIR)/build.ninja
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

$(TSAN_DIR)/build.ninja:
	cmake -S . -B $(TSAN_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DGS_TSAN=ON -DGS_BENCH=OFF

# ThreadSanitizer build of the libraries and of the tests that use threads, then those tests;
# any report fails.
test-tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Every benchmark of the Release build, pinned, beside its baselines and peers; writes
# bench/RESULTS.md from the run (BENCH_REPETITIONS=N, BENCH_ONLY=REGEX: scripts/run-benchmarks).
bench: $(RELEASE_DIR)/build.ninja
	scripts/install-deps --bench
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	scripts/run-benchmarks $(RELEASE_DIR)

# libFuzzer targets (clang), each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 30
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGS_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

format:
	find src apps tests bench fuzz -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
