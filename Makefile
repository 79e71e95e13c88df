# Trevalo developer entry points. Every target installs what is missing first.
.PHONY: all deps build test tsan release bench quality run clean

NPROC := $(shell nproc 2>/dev/null || echo 2)
BUILD_ROOT ?= build
ASAN_DIR := $(BUILD_ROOT)/asan
TSAN_DIR := $(BUILD_ROOT)/tsan
REL_DIR  := $(BUILD_ROOT)/release
INI ?= examples/trevalo.ini
# make quality: LIMITS (seconds, comma-separated), QUICK=1 for a few classes at 1 s, QUALITY_ARGS
# for anything else trevalo-quality takes (--classes, --instances, --timing-units, --keep DIR).
LIMITS ?=
QUICK ?=
QUALITY_ARGS ?=

# Share compiled objects between checkouts of the same tree.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS ?= halt_on_error=1:second_deadlock_stack=1

all: build

deps:
	@bash scripts/install-deps.sh

$(ASAN_DIR)/build.ninja: | deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRV_SANITIZE=address

build: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(NPROC)

test: build
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(NPROC)

tsan: deps
	@[ -f $(TSAN_DIR)/build.ninja ] || cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRV_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j $(NPROC)
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(NPROC)

$(REL_DIR)/build.ninja: | deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRV_BUILD_TESTS=OFF -DTRV_BUILD_BENCH=ON

release: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(NPROC)

bench: release
	@set -e; for b in $(REL_DIR)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

# The plan-quality set through the real server, every result checked; one table per time limit.
quality: release
	$(REL_DIR)/bench/quality/trevalo-quality --server $(REL_DIR)/app/trevalo $(if $(QUICK),--quick) \
		$(if $(LIMITS),--limits $(LIMITS)) $(QUALITY_ARGS)

run: release
	$(REL_DIR)/app/trevalo -ini $(INI)

clean:
	rm -rf $(BUILD_ROOT)
