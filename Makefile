# make demo  - play and record through the simulated loopback device under wine
# make test  - build everything and run every test (native, ThreadSanitizer, fuzz, bindings, wine,
#              the release package)
# make bench - the benchmarks: native, and the real DLLs of both builds under wine
# make dist  - the release package build/dist/tonegate-VERSION-windows.zip (both Windows builds)
JOBS ?= $(shell nproc)
VERSION := $(shell head -n 1 VERSION)
DIST_ZIP := build/dist/tonegate-$(VERSION)-windows.zip
CMAKE := cmake -G Ninja -Wno-dev

.PHONY: all deps native tsan fuzz bindings win64 win32 bench-build build test demo bench dist clean

all: build

deps:
	@scripts/install-deps.sh

native: deps
	$(CMAKE) -S . -B build/native -DTG_NATIVE_MODE=test >/dev/null
	cmake --build build/native -j $(JOBS)

tsan: deps
	$(CMAKE) -S . -B build/tsan -DTG_NATIVE_MODE=tsan >/dev/null
	cmake --build build/tsan -j $(JOBS)

fuzz: deps
	$(CMAKE) -S . -B build/fuzz -DTG_NATIVE_MODE=fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build build/fuzz -j $(JOBS)

bindings: deps
	$(CMAKE) -S . -B build/bindings -DTG_NATIVE_MODE=bindings >/dev/null
	cmake --build build/bindings -j $(JOBS)

win64: deps
	$(CMAKE) -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
	cmake --build build/win64 -j $(JOBS)

win32: deps
	$(CMAKE) -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w32.cmake >/dev/null
	cmake --build build/win32 -j $(JOBS)

bench-build: deps
	$(CMAKE) -S . -B build/bench -DTG_NATIVE_MODE=bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/bench -j $(JOBS)

# The benchmarks are built with everything, and measured only by `make bench`.
build: native tsan fuzz bindings win64 win32 bench-build

# The wine suites share one booted wine prefix that each of them copies
# (scripts/wine-prefix.sh); it boots while everything builds. The native directories run side by
# side (each prints its results when it is done). The suites that stream in real time on the
# simulated device's own clock (the bindings', and many of the wine directories') run one
# directory at a time, so that no other directory's load makes a take run dry.
NATIVE_DIRS := native tsan fuzz
STREAM_DIRS := win64 win32 package
TEST_DIRS := $(NATIVE_DIRS) $(STREAM_DIRS)
CTESTS := $(addprefix ctest-,$(TEST_DIRS))
WINE_BASE := $(CURDIR)/build/wineprefix-base
.PHONY: $(CTESTS) ctest-bindings
test: export TONEGATE_WINE_BASE := $(WINE_BASE)
test: deps
	@scripts/wine-prefix.sh $(WINE_BASE) & boot=$$!; \
	$(MAKE) --no-print-directory build dist; built=$$?; \
	wait $$boot && [ $$built -eq 0 ]
	@$(MAKE) --no-print-directory ctest-bindings; status=$$?; \
	echo "running the tests of $(NATIVE_DIRS) side by side"; \
	$(MAKE) --no-print-directory -k -O -j $(words $(NATIVE_DIRS)) \
	    $(addprefix ctest-,$(NATIVE_DIRS)) || status=1; \
	for dir in $(STREAM_DIRS); do \
	    $(MAKE) --no-print-directory ctest-$$dir || status=1; \
	done; \
	exit $$status

ctest-package:
	$(CMAKE) -S tests/package -B build/package -DTG_DIST_ZIP=$(CURDIR)/$(DIST_ZIP) >/dev/null
	ctest --test-dir build/package -j $(JOBS) --output-on-failure
$(filter-out ctest-package,$(CTESTS)) ctest-bindings: ctest-%:
	ctest --test-dir build/$* -j $(JOBS) --output-on-failure

demo: win64 win32
	scripts/demo.sh build/win64

bench: bench-build win64 win32
	build/bench/bench/tonegate-bench
	scripts/wine-bench.sh build/win64
	scripts/wine-bench.sh build/win32

dist: win64 win32
	packaging/make-dist.sh build/win64 build/win32 build/dist

clean:
	rm -rf build
