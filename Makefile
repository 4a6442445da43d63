# Thin driver around CMake.  `make run` and `make test` install what they need.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DZONEGEN_WERROR=ON

.PHONY: all deps build run test test-asan test-tsan bench install clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	BUILD_DIR=$(BUILD_DIR) scripts/run-example.sh

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja $(CMAKE_FLAGS) -DZONEGEN_SANITIZE=ON -DZONEGEN_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# ThreadSanitizer makes every test several times slower and hungrier for
# memory, so its tests run on half the processors.  A report fails its test.
test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja $(CMAKE_FLAGS) -DZONEGEN_TSAN=ON -DZONEGEN_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS)
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $$(( ($(JOBS) + 1) / 2 ))

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

install: build
	cmake --install $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) out
