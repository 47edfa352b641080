# Thin wrapper over CMake: the door lands in build/kesp.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEMO ?= $(BUILD)/demo-board
CMAKE_FLAGS ?=

.PHONY: all build test demo demo-wwiv5 bench install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Lays out a sample board and runs the door on it as a local caller;
# demo-wwiv5 does the same on the board as a current WWIV 5 lays it out.
demo: build
	rm -rf $(DEMO)
	$(BUILD)/kesp-mkbbs $(DEMO)
	cd $(DEMO) && $(abspath $(BUILD))/kesp CHAIN.TXT

demo-wwiv5: build
	rm -rf $(DEMO)
	$(BUILD)/kesp-mkbbs $(DEMO) --wwiv5
	cd $(DEMO) && $(abspath $(BUILD))/kesp chain.txt

# Runs every benchmark and prints its figures (needs libbenchmark-dev).
bench: build
	@found=0; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; found=1; echo "== $$(basename $$b)"; "$$b" || exit 1; \
	done; [ $$found = 1 ] || echo "no benchmarks built: install libbenchmark-dev and run make again"

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
