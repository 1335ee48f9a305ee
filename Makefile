# Two commands do everything on a fresh machine: `make demo` and `make test` (see README).
ARCHS      := i686 x86_64
BUILD_ROOT := build
JOBS       ?= $(shell nproc)

.PHONY: all deps build $(ARCHS) test demo clean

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

test: build
	tools/run-tests.sh

demo: build
	tools/demo.sh

clean:
	rm -rf $(BUILD_ROOT) out
