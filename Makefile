# Makefile -- the two set-up commands of nivora, and a few conveniences.
#
#   make run          install what is missing, build, start the viewer
#   make test         install what is missing, build, run every test headless
#   make bench        build and run the benchmarks (prints figures)
#   make sample-data  regenerate the bundled maps, legend and metadata

OUT    ?= out
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: run test bench sample-data deps configure build clean

deps:
	@sh tools/install-deps.sh

configure: deps
	@cmake -S . -B $(OUT) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(OUT) -j $(JOBS)

# The data and help files are found relative to the working directory.
run: build
	./$(OUT)/projection/nivora

test: build
	@cd $(OUT) && ctest -j $(JOBS) --output-on-failure --no-tests=error

bench: configure
	@cmake --build $(OUT) -j $(JOBS) --target bench
	@cmake --build $(OUT) --target run-bench

sample-data: configure
	@sh tools/install-deps.sh gmt gmt-gshhg-low fonts-dejavu-core
	@cmake --build $(OUT) -j $(JOBS) --target sample-data

clean:
	rm -rf $(OUT)
