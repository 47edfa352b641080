# Thin wrapper over CMake: the door lands in build/kesp.  Each target first
# makes sure the Debian packages it needs are there (tools/install-deps).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEMO ?= $(BUILD)/demo-board
DEB_BUILD ?= build-deb
CMAKE_FLAGS ?=
DEPS = tools/install-deps

.PHONY: all build test demo demo-wwiv5 door bench install deb clean

all: build

# Configuring again costs a fraction of a second and finds packages that
# install-deps has only just installed.
configure = cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null

build:
	@$(DEPS) door test
	@$(configure)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Only what a call needs: the door and the board builder.
door:
	@$(DEPS) door
	@$(configure)
	cmake --build $(BUILD) -j $(JOBS) --target kesp kesp-mkbbs

# Lays out a sample board and runs the door on it as a local caller;
# demo-wwiv5 does the same on the board as a current WWIV 5 lays it out.
demo: door
	rm -rf $(DEMO)
	$(BUILD)/kesp-mkbbs $(DEMO)
	cd $(DEMO) && $(abspath $(BUILD))/kesp CHAIN.TXT

demo-wwiv5: door
	rm -rf $(DEMO)
	$(BUILD)/kesp-mkbbs $(DEMO) --wwiv5
	cd $(DEMO) && $(abspath $(BUILD))/kesp chain.txt

# Runs every benchmark and prints its figures.
bench:
	@$(DEPS) door test bench
	@$(configure)
	cmake --build $(BUILD) -j $(JOBS)
	@found=0; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; found=1; echo "== $$(basename $$b)"; "$$b" || exit 1; \
	done; [ $$found = 1 ] || echo "no benchmarks built: install libbenchmark-dev and run make again"

install: door
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, from a release build of the door alone.
deb:
	@$(DEPS) deb
	@cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESP_TESTS=OFF -DKESP_BENCH=OFF >/dev/null
	cmake --build $(DEB_BUILD) -j $(JOBS) --target kesp
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/kesp_*.deb

clean:
	rm -rf $(BUILD) $(DEB_BUILD)
