# Thin wrapper over CMake: the door lands in build/kesp.  Each target first
# makes sure the Debian packages it needs are there (tools/install-deps).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEMO ?= $(BUILD)/demo-board
RELEASE ?= build-release
# The Windows build, whose kesp.exe the benchmarks under Wine run.
WINDOWS_BUILD ?= build-win
CMAKE_FLAGS ?=
DEPS = tools/install-deps

.PHONY: all build test demo demo-wwiv5 door bench install uninstall deb clean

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
	@echo "== bench_wine"; python3 bench/bench_wine.py $(BUILD)/kesp-mkbbs $(WINDOWS_BUILD)

# What make install and make deb ship: the door alone, a hardened release
# build, stripped as it is installed.
release_configure = cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DKESP_HARDEN=ON \
	-DKESP_TESTS=OFF -DKESP_BENCH=OFF >/dev/null
release_targets = --target kesp kesp-docs

# Every install adds its files to $(RELEASE)/installed, the list make
# uninstall takes the files under PREFIX from (packaging/uninstall).  CMake's
# install_manifest.txt alone would not do: the package build rewrites it.
install:
	@$(DEPS) door
	@$(release_configure)
	cmake --build $(RELEASE) -j $(JOBS) $(release_targets)
	cmake --install $(RELEASE) --prefix $(PREFIX) --strip
	@cat $(RELEASE)/install_manifest.txt $(RELEASE)/installed 2>/dev/null | sort -u >$(RELEASE)/installed.new
	@mv $(RELEASE)/installed.new $(RELEASE)/installed

uninstall:
	@packaging/uninstall $(RELEASE)/installed '$(PREFIX)'

# The Debian package, in $(RELEASE).
deb:
	@$(DEPS) deb
	@$(release_configure)
	cmake --build $(RELEASE) -j $(JOBS) $(release_targets)
	cd $(RELEASE) && cpack -G DEB
	@ls $(RELEASE)/kesp_*.deb

clean:
	rm -rf $(BUILD) $(RELEASE)
