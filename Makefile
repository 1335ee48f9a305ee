# Two commands do everything on a fresh machine: `make demo` and `make test` (see README).
ARCHS      := i686 x86_64
BUILD_ROOT := build
JOBS       ?= $(shell nproc)

.PHONY: all deps build $(ARCHS) test demo clean fuzz

all: build

deps:
	@tools/ensure-deps.sh

build: deps
	@for a in $(ARCHS); do \
	  cmake -S . -B $(BUILD_ROOT)/$$a -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-$$a.cmake >/dev/null && \
	  cmake --build $(BUILD_ROOT)/$$a -j $(JOBS) || exit 1; \
	done

$(ARCHS): deps
	cmake -S . -B $(BUILD_ROOT)/$@ -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-$@.cmake >/dev/null
	cmake --build $(BUILD_ROOT)/$@ -j $(JOBS)

# The Wine tests, then the native sanitizer build: its unit tests and the replay of every seed and regression
# input of the fuzz programs. Both always run; either failing fails the target.
test: build
	@status=0; tools/run-tests.sh || status=1; tools/fuzz.sh test || status=1; exit $$status

# Fuzzes every reader of outside data for FUZZ_SECONDS each; crash inputs land in build/fuzz/crashes/<target>/.
FUZZ_SECONDS ?= 60
export FUZZ_SECONDS
fuzz: deps
	tools/fuzz.sh run

demo: build
	tools/demo.sh

clean:
	rm -rf $(BUILD_ROOT) out
