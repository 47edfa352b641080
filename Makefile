# Thin wrapper over CMake: the door lands in build/kesp.  Each target first
# makes sure the Debian packages it needs are there (tools/install-deps).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEMO ?= $(BUILD)/demo-board
RELEASE ?= build-release
CMAKE_FLAGS ?=
DEPS = tools/install-deps

.PHONY: all build test demo demo-wwiv5 door bench install uninstall deb windows windows-test windows-zip clean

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
	@echo "== bench_wine"; python3 bench/bench_wine.py $(BUILD)/kesp-mkbbs $(WINBUILD)

# What make install and make deb ship: the door alone, a hardened release
# build, stripped as it is installed.
release_configure = cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DKESP_HARDEN=ON \
	-DKESP_TESTS=OFF -DKESP_BENCH=OFF >/dev/null
release_targets = --target kesp kesp-docs

# Every install leaves the list of what it put under the prefix in the
# prefix itself ($(installed_list), itself listed), so that make uninstall
# works from any tree: a clean one, or a fresh clone after an upgrade.
# CMake's install_manifest.txt alone would not do: it stays in the build
# tree, and the package build rewrites it.  An install older than the list
# is taken away by the names installs have always used.
abs_prefix = $(abspath $(PREFIX))
installed_list = $(abs_prefix)/share/kesp/installed-files
installed_always = bin/kesp share/man/man1/kesp.1.gz share/kesp/KESP.CFG share/kesp/NEWS.TXT \
	share/kesp/KESPGRT.TXT share/doc/kesp/README.md share/doc/kesp/README.md.gz \
	share/doc/kesp/copyright share/doc/kesp/changelog.gz
install:
	@$(DEPS) door
	@$(release_configure)
	cmake --build $(RELEASE) -j $(JOBS) $(release_targets)
	cmake --install $(RELEASE) --prefix $(abs_prefix) --strip
	@list="$${DESTDIR:-}$(installed_list)"; \
	{ cat "$$list" 2>/dev/null; sed "s|^$${DESTDIR:-}||" $(RELEASE)/install_manifest.txt; echo; \
	  echo "$(installed_list)"; } | grep . | LC_ALL=C sort -u >"$$list.new" && mv "$$list.new" "$$list"

uninstall:
	@list="$${DESTDIR:-}$(installed_list)"; \
	if [ ! -e "$$list" ]; then \
	  list=$$(mktemp) && for f in $(installed_always); do echo "$(abs_prefix)/$$f"; done >"$$list"; \
	fi; \
	packaging/uninstall "$$list" '$(abs_prefix)'

# The Debian package, in $(RELEASE).
deb:
	@$(DEPS) deb
	@$(release_configure)
	cmake --build $(RELEASE) -j $(JOBS) $(release_targets)
	cd $(RELEASE) && cpack -G DEB
	@ls $(RELEASE)/kesp_*.deb

# The Windows build, cross-compiled with mingw-w64: kesp.exe, the board
# builder and the tests, in $(WINBUILD); windows-test runs the tests under
# Wine; windows-zip packs what a Windows sysop installs.
WINBUILD ?= build-win
VERSION = $(shell grep -o -m1 'kesp VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
WINZIP = $(WINBUILD)/kesp-$(VERSION)-win64.zip

windows:
	@$(DEPS) windows
	@cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKESP_BENCH=OFF >/dev/null
	cmake --build $(WINBUILD) -j $(JOBS)

windows-test: windows
	tools/windows-tests $(WINBUILD) -j $(JOBS)

# kesp.exe stripped, the sample KESP.CFG (CR LF already), the README as
# Windows text (CR LF) and the licence.
windows-zip: windows
	rm -rf $(WINBUILD)/zip $(WINZIP)
	mkdir -p $(WINBUILD)/zip
	x86_64-w64-mingw32-strip -o $(WINBUILD)/zip/kesp.exe $(WINBUILD)/kesp.exe
	cp docs/KESP.CFG $(WINBUILD)/zip/KESP.CFG
	sed 's/\r*$$/\r/' README.md >$(WINBUILD)/zip/README.txt
	sed 's/\r*$$/\r/' LICENSE >$(WINBUILD)/zip/LICENSE
	cd $(WINBUILD)/zip && cmake -E tar cf ../$(notdir $(WINZIP)) --format=zip kesp.exe KESP.CFG README.txt LICENSE
	@echo $(WINZIP)

clean:
	rm -rf $(BUILD) $(RELEASE) $(WINBUILD)
