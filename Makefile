# Makefile -- the two set-up commands of nivora, and a few conveniences.
#
#   make run          install what is missing, build, start the viewer
#   make test         install what is missing, build, run every test headless,
#                     then the sanitizer build of the suite (test-asan) and
#                     the fuzz targets (test-fuzz): the whole gate
#   make check        the quick suite only: build and run the tests of out/,
#                     without the sanitizer build or the fuzz targets
#   make bench        build and run the benchmarks (prints figures)
#   make sample-data  regenerate the bundled maps, legend and metadata

OUT    ?= out
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# The sanitizer build of the whole suite (AddressSanitizer and
# UndefinedBehaviorSanitizer), and the libFuzzer targets, built with clang
# in a configuration of their own (tests/fuzz).
ASAN_OUT ?= $(OUT)/asan
FUZZ_OUT ?= $(OUT)/fuzz

# Tk and the libraries below it are not instrumented: the leaks that come
# from them are suppressed in tests/hardening/lsan.supp, each with its
# reason.  The suppression list is not printed, since some tests compare a
# program's standard error.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/hardening/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1

# Not run in the sanitizer build: memcheck runs the program under valgrind,
# which cannot run an instrumented program; the soak measures resident
# memory, which the sanitizer's shadow memory and quarantine dominate; and
# projection.extension loads the instrumented extension into the plain
# tclsh, where the sanitizer's runtime cannot come first and refuses to
# start.
ASAN_SKIP_LABELS = memcheck|soak
ASAN_SKIP_TESTS = ^projection\.extension$$

.PHONY: run test check test-asan test-fuzz bench sample-data deps configure build clean

deps:
	@sh tools/install-deps.sh

configure: deps
	@cmake -S . -B $(OUT) $(CMAKE_FLAGS)

build: configure
	@cmake --build $(OUT) -j $(JOBS)

# The data and help files are found relative to the working directory.
run: build
	./$(OUT)/app/nivora

# Under CI (CI=true) a test skipped for a missing tool fails the run,
# unless tests/optional.txt names it as optional: the CTest tests through
# tests/ci-skips.sh on ctest's log, the tcltest constraints inside each
# test file (tests/tcl/harness.tcl).
CI_SKIPS = if [ "$$CI" = true ]; then sh $(CURDIR)/tests/ci-skips.sh ctest.log; fi

check: build
	@cd $(OUT) && ctest -j $(JOBS) --output-on-failure --no-tests=error \
		--output-log ctest.log && $(CI_SKIPS)

test: check
	@$(MAKE) --no-print-directory test-asan test-fuzz

# GCC's maybe-uninitialized warning gives false alarms in instrumented code
# (libstdc++'s <regex> in the format tests); the ordinary build keeps it.
test-asan: deps
	@cmake -S . -B $(ASAN_OUT) -DNIVORA_SANITIZE=ON \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized $(CMAKE_FLAGS)
	@cmake --build $(ASAN_OUT) -j $(JOBS)
	@cd $(ASAN_OUT) && $(ASAN_ENV) ctest -j $(JOBS) --output-on-failure \
		--no-tests=error -LE '$(ASAN_SKIP_LABELS)' -E '$(ASAN_SKIP_TESTS)' \
		--output-log ctest.log && $(CI_SKIPS)

test-fuzz: deps
	@cmake -S tests/fuzz -B $(FUZZ_OUT) -DCMAKE_CXX_COMPILER=clang++
	@cmake --build $(FUZZ_OUT) -j $(JOBS)
	@cd $(FUZZ_OUT) && ctest -j $(JOBS) --output-on-failure --no-tests=error

bench: configure
	@cmake --build $(OUT) -j $(JOBS) --target bench
	@cmake --build $(OUT) --target run-bench

sample-data: configure
	@sh tools/install-deps.sh gmt gmt-gshhg-low fonts-dejavu-core
	@cmake --build $(OUT) -j $(JOBS) --target sample-data

clean:
	rm -rf $(OUT)
