# Build, test and run the imaging back end.
#   make test   install missing build dependencies, build and run every test,
#               in an optimised build and in a sanitizer build
#   make demo   render the test chart and a photograph through four presets into out/
#   make test-tsan
#               build with ThreadSanitizer and run the tests, the threads test
#               among them
#   make fuzz   run each fuzz target for FUZZ_SECONDS or FUZZ_RUNS executions
#               (needs clang), FUZZ_JOBS at a time, keeping
#               the minimised corpora it grows in fuzz/corpus/
#   make bench  build and run the benchmarks
#   make quality
#               measure every preset of the default database on flat patches
#               beside reference halftones into out/quality/ (docs/quality.md)
#   make coefficient-tables
#               search the coefficient-table entries of data/default.json anew and
#               write them into it in place (docs/quality.md); SEARCH_JOBS at a time
#   make test-bigendian
#               cross-build for s390x and run the tests under qemu-user: pinned
#               outputs and the generator sampler must match this host's

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 0
FUZZ_JOBS ?= 1
BIGENDIAN_BUILD ?= build-s390x
SEARCH_JOBS ?= 4

.PHONY: all deps build test test-release test-asan test-tsan test-bigendian demo fuzz bench clean format

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINK_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-release test-asan

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINK_TSAN=ON -DINK_BENCH=OFF \
	  -DINK_RENDER=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

test-bigendian: build
	bash scripts/install-deps.sh bigendian
	JOBS=$(JOBS) bash scripts/test-bigendian.sh $(BUILD) $(BIGENDIAN_BUILD)

demo: build
	bash scripts/install-deps.sh demo
	bash scripts/demo.sh $(BUILD)

fuzz:
	bash scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DINK_FUZZ=ON -DINK_TESTS=OFF -DINK_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	FUZZ_JOBS=$(FUZZ_JOBS) bash scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_RUNS)

bench: build
	for b in $(BUILD)/bin/bench_*; do "$$b"; done

.PHONY: quality
quality: build
	$(BUILD)/bin/inkquality --db $(BUILD)/data/default.db -o out/quality -j $(JOBS)

.PHONY: coefficient-tables
coefficient-tables: build
	$(BUILD)/bin/inkcoefsearch --update -j $(SEARCH_JOBS) -o out/coefficient-tables.md

format:
	find include foundation dbwriter inkcolor inkscreen tools tests bench fuzz \
	  -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) out
