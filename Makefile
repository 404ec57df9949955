# The two commands of the README: `make run` and `make test`; `make bench` prints the figures.
JOBS ?= $(shell nproc)
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
FUZZ_SECONDS ?= 15
# std::source_location needs clang 15 or later; Debian 12's default clang++ is 14.
FUZZ_CXX ?= $(shell command -v clang++-16 >/dev/null 2>&1 && echo clang++-16 || echo clang++)

.PHONY: all build run test unit asan fuzz e2e bench deps clean format package

all: build

build:
	@test -f build/CMakeCache.txt || cmake -S . -B build $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

# Only the program: running it needs no test package.
run:
	@test -f build/CMakeCache.txt || cmake -S . -B build $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target tallywick
	./build/tallywick

deps:
	bash tools/install-test-deps.sh

test: deps build
	cd build && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory asan
	$(MAKE) --no-print-directory fuzz

asan:
	@test -f build-asan/CMakeCache.txt || cmake -S . -B build-asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTWK_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -L unit --output-on-failure -j $(JOBS)

fuzz:
	@test -f build-fuzz/CMakeCache.txt || CXX=$(FUZZ_CXX) cmake -S . -B build-fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWK_FUZZ=ON -DTWK_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	bash tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

bench:
	bash tools/install-test-deps.sh --bench
	@test -f build-bench/CMakeCache.txt || cmake -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DTWK_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bash bench/run.sh build-bench

# The Debian package, built with Debian's hardening flags: build-deb/tallywick_*.deb.
package:
	bash tools/build-package.sh build-deb $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf build build-asan build-fuzz build-bench build-deb
