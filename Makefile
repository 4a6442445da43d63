# Thin driver around CMake.  Every target first installs the Debian packages
# it misses (scripts/install-deps.sh).  A build directory is configured once
# (scripts/configure.sh), build output goes to a log shown only on failure
# (scripts/quiet.sh), and test runs print a summary with the output of
# failing tests only (scripts/run-tests.sh).
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
DEB_DIR ?= build-deb
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DZONEGEN_WERROR=ON
# `make install PREFIX=/usr DESTDIR=/tmp/stage`; without PREFIX, CMake's (/usr/local).
PREFIX ?=
DESTDIR ?=

CONFIGURE = scripts/configure.sh
QUIET = scripts/quiet.sh
RUN_TESTS = scripts/run-tests.sh

.PHONY: all deps build tool run test test-asan test-tsan bench deb install uninstall clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@$(CONFIGURE) $(BUILD_DIR) $(CMAKE_FLAGS)
	@$(QUIET) $(BUILD_DIR)/build.log cmake --build $(BUILD_DIR) -j $(JOBS)

# The tool alone: no tests, no benchmarks.
tool: deps
	@$(CONFIGURE) $(BUILD_DIR) $(CMAKE_FLAGS)
	@$(QUIET) $(BUILD_DIR)/build.log cmake --build $(BUILD_DIR) -j $(JOBS) --target zonegen

run: tool
	@BUILD_DIR=$(BUILD_DIR) scripts/run-example.sh

test: build
	@$(RUN_TESTS) $(BUILD_DIR) -j $(JOBS)

test-asan: deps
	@$(CONFIGURE) $(ASAN_DIR) $(CMAKE_FLAGS) -DZONEGEN_SANITIZE=ON -DZONEGEN_BENCH=OFF
	@$(QUIET) $(ASAN_DIR)/build.log cmake --build $(ASAN_DIR) -j $(JOBS)
	@$(RUN_TESTS) $(ASAN_DIR) -j $(JOBS)

# ThreadSanitizer makes every test several times slower and hungrier for
# memory, so its tests run on half the processors.  A report fails its test.
test-tsan: deps
	@$(CONFIGURE) $(TSAN_DIR) $(CMAKE_FLAGS) -DZONEGEN_TSAN=ON -DZONEGEN_BENCH=OFF
	@$(QUIET) $(TSAN_DIR)/build.log cmake --build $(TSAN_DIR) -j $(JOBS)
	@$(RUN_TESTS) $(TSAN_DIR) -j $$(( ($(JOBS) + 1) / 2 ))

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# The Debian package, from a build directory of its own without the tests.
deb: deps
	@$(CONFIGURE) $(DEB_DIR) $(CMAKE_FLAGS) -DZONEGEN_TESTS=OFF -DZONEGEN_BENCH=OFF
	@$(QUIET) $(DEB_DIR)/build.log cmake --build $(DEB_DIR) -j $(JOBS) --target zonegen
	@$(QUIET) $(DEB_DIR)/cpack.log sh -c 'cd "$(DEB_DIR)" && cpack -G DEB'
	@ls "$(DEB_DIR)"/zonegen_*.deb

install: tool
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix "$(PREFIX)")

# Removes what the last `make install` put down (DESTDIR as then).
uninstall:
	@DESTDIR="$(DESTDIR)" cmake --build $(BUILD_DIR) --target uninstall

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(DEB_DIR) out
