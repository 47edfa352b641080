# Thin wrapper over CMake: the door lands in build/kesp.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEMO ?= $(BUILD)/demo-board
CMAKE_FLAGS ?=

.PHONY: all build test demo bench install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Lays out a sample board and runs the door on it as a local caller.
demo: build
	rm -rf $(DEMO)
	$(BUILD)/kesp-mkbbs $(DEMO)
	cd $(DEMO) && ../kesp CHAIN.TXT

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || true; done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
