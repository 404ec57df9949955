# The two commands of the README: `make run` and `make test`; `make bench` prints the figures.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 15
# std::source_location needs clang 15 or later; Debian 12's default clang++ is 14.
FUZZ_CXX ?= $(shell command -v clang++-16 >/dev/null 2>&1 && echo clang++-16 || echo clang++)

# Every target first installs the Debian packages its purpose needs, where the machine lets it
# (tools/install-deps.sh), and configures a build directory afresh when it has no build file.
CONFIGURE := bash tools/configure.sh

.PHONY: all build run test unit asan fuzz e2e bench clean format package fresh-check

all: build

build:
	@bash tools/install-deps.sh build
	@$(CONFIGURE) build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

# Only the program: running it needs no test package.
run:
	@bash tools/install-deps.sh build
	@$(CONFIGURE) build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target tallywick
	./build/tallywick

test:
	@bash tools/install-deps.sh test
	@$(CONFIGURE) --again build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory asan
	$(MAKE) --no-print-directory fuzz

asan:
	@$(CONFIGURE) build-asan -DCMAKE_BUILD_TYPE=Debug -DTWK_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -L unit --output-on-failure -j $(JOBS)

fuzz:
	@CXX=$(FUZZ_CXX) $(CONFIGURE) build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWK_FUZZ=ON -DTWK_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	bash tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

bench:
	@bash tools/install-deps.sh bench
	@$(CONFIGURE) build-bench -DCMAKE_BUILD_TYPE=Release -DTWK_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bash bench/run.sh build-bench

# The Debian package, built with Debian's hardening flags: build-deb/tallywick_*.deb.
package:
	@bash tools/install-deps.sh package
	bash tools/build-package.sh build-deb $(JOBS)

# The README's commands on a minimal Debian 12 root made from nothing (root, mmdebstrap).
fresh-check:
	bash tools/fresh-root.sh

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf build build-asan build-fuzz build-bench build-deb
