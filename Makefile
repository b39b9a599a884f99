# QRK: the two commands a user needs are `make run` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
RELEASE := $(BUILD)/release
TESTBUILD := $(BUILD)/test
FUZZBUILD := $(BUILD)/fuzz
BENCHBUILD := $(BUILD)/bench
DATA ?= data

.PHONY: all deps build run run-find test fuzz bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRK_TESTS=OFF >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)

# Starts qrk on the data set in data/, made empty on the first run.
run: build
	@mkdir -p $(DATA)
	@cd $(DATA) && { [ -e QRK.DBF ] || $(CURDIR)/$(RELEASE)/bin/qrkdb init; }
	@cd $(DATA) && $(CURDIR)/$(RELEASE)/bin/qrk

# Starts the find-only program on the same data set (another terminal may run qrk).
run-find: build
	@mkdir -p $(DATA)
	@cd $(DATA) && { [ -e QRK.DBF ] || $(CURDIR)/$(RELEASE)/bin/qrkdb init; }
	@cd $(DATA) && $(CURDIR)/$(RELEASE)/bin/qrkfind

# Builds everything with the sanitizers and assertions on, and the fuzz targets with
# clang, then runs every test. Variable tracking is off: on the large tables of test
# cases it costs minutes of compile time, and the sanitizers' reports need only file and
# line.
test: deps
	cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fno-var-tracking" \
	  -DQRK_SANITIZE=ON -DQRK_TESTS=ON >/dev/null
	cmake --build $(TESTBUILD) -j $(JOBS)
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQRK_FUZZ=ON -DQRK_TESTS=OFF >/dev/null
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_targets
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(FUZZBUILD) && ctest --output-on-failure -j $(JOBS)

# Long fuzzing runs (FUZZ_SECONDS each).
FUZZ_SECONDS ?= 300
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQRK_FUZZ=ON -DQRK_TESTS=OFF >/dev/null
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run-fuzzers.sh $(FUZZBUILD)

# Benchmarks, built with optimisation; see bench/README.md.
bench: deps
	cmake -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release -DQRK_TESTS=OFF -DQRK_BENCH=ON >/dev/null
	cmake --build $(BENCHBUILD) -j $(JOBS)
	scripts/run-benchmarks.sh $(BENCHBUILD)

clean:
	rm -rf $(BUILD)
