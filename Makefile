# QRK: the two commands a user needs are `make run` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
RELEASE := $(BUILD)/release
TESTBUILD := $(BUILD)/test
CLANGBUILD := $(BUILD)/clang
TSANBUILD := $(BUILD)/tsan
FUZZBUILD := $(BUILD)/fuzz
BENCHBUILD := $(BUILD)/bench
LINTBUILD := $(BUILD)/lint
DATA ?= data
PREFIX ?= /usr/local
DESTDIR ?=
MAKEFLAGS += --no-print-directory

.PHONY: all deps build quiet-build run run-find install uninstall test stress lint fuzz bench clean

all: build

# Installs every package that building, testing, linting and the benchmarks need.
deps:
	@scripts/install-deps.sh all

CONFIGURE_RELEASE = cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRK_TESTS=OFF
BUILD_RELEASE = cmake --build $(RELEASE) -j $(JOBS)

# The programs alone; this installs nothing, it names what is missing.
build:
	@scripts/install-deps.sh --check build
	$(CONFIGURE_RELEASE) >/dev/null
	$(BUILD_RELEASE)

# The same build without a word unless it builds or fails ("Building the programs in
# build/release..." as soon as it compiles anything), so that nothing but the program is
# on the terminal; a failed build shows its whole log. What the build needs is installed
# first, as make test does (scripts/install-deps.sh says how, and what to do where it
# cannot).
quiet-build:
	@scripts/install-deps.sh build
	@CONFIGURE='$(CONFIGURE_RELEASE)' BUILD='$(BUILD_RELEASE)' scripts/quiet-build.sh $(RELEASE) $(BUILD)/release.log

# Starts qrk on the data set in data/, made empty on the first run. The program runs where
# make was typed, so that the names typed for an import or a listing are taken from there.
run: quiet-build
	@mkdir -p $(DATA)
	@[ -e $(DATA)/QRK.DBF ] || $(RELEASE)/bin/qrkdb -d $(DATA) init >/dev/null
	@$(RELEASE)/bin/qrk -d $(DATA)

# Starts the find-only program on the same data set (another terminal may run qrk).
run-find: quiet-build
	@mkdir -p $(DATA)
	@[ -e $(DATA)/QRK.DBF ] || $(RELEASE)/bin/qrkdb -d $(DATA) init >/dev/null
	@$(RELEASE)/bin/qrkfind -d $(DATA)

# Installs the programs, built as for make run and stripped of their symbols, in PREFIX/bin
# and their manual pages in PREFIX/share/man/man1, below DESTDIR when one is given (a
# staging directory for a package). Both are made absolute here: the install rules join
# them.
INSTALL_ENV = DESTDIR="$(abspath $(DESTDIR))"
install: quiet-build
	$(INSTALL_ENV) cmake --install $(RELEASE) --prefix "$(abspath $(PREFIX))" --strip

# Removes exactly the files make install puts there, for the same PREFIX and DESTDIR.
uninstall:
	@scripts/install-deps.sh --check build
	@$(CONFIGURE_RELEASE) >/dev/null
	$(INSTALL_ENV) cmake -DCMAKE_INSTALL_PREFIX="$(abspath $(PREFIX))" -P $(RELEASE)/uninstall.cmake

# Builds everything with the sanitizers and assertions on (the standard library's too),
# the unit and station tests a second time with clang, the fuzz targets with clang, and the
# multi-station and race tests (label "stations") with ThreadSanitizer, warnings as errors
# in all four, then runs every test; the station tests run once more pinned to one CPU,
# where the stations' steps interleave as the scheduler chooses, and once under
# ThreadSanitizer, which fails on any data race between the threads of a test. Variable
# tracking is off: on the large tables of test cases it costs minutes of compile time, and
# the sanitizers' reports need only file and line.
CONFIGURE_TEST = cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fno-var-tracking" -DQRK_SANITIZE=ON -DQRK_TESTS=ON -DQRK_WERROR=ON >/dev/null
CLANG_TEST_PARTS = support;text;console;storage;options;editor;ui;record;edit;remove;tools
CONFIGURE_CLANG = CC=clang CXX=clang++ cmake -S . -B $(CLANGBUILD) -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQRK_SANITIZE=ON -DQRK_TESTS=ON -DQRK_WERROR=ON \
  "-DQRK_TEST_PARTS=$(CLANG_TEST_PARTS)" >/dev/null
# The ThreadSanitizer tree builds the station tests' folders, and of them only the programs
# that hold tests labelled "stations".
TSAN_TEST_PARTS = support;record;edit;tools
TSAN_TARGETS = test_records test_edit_stations test_edit_stress tools_tests
CONFIGURE_TSAN = cmake -S . -B $(TSANBUILD) -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fno-var-tracking" -DQRK_TSAN=ON -DQRK_TESTS=ON -DQRK_WERROR=ON \
  "-DQRK_TEST_PARTS=$(TSAN_TEST_PARTS)" >/dev/null
CONFIGURE_FUZZ = CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQRK_FUZZ=ON -DQRK_TESTS=OFF -DQRK_WERROR=ON >/dev/null
# The first CPU this process may run on (the one CPU of the pinned runs).
ONE_CPU = $(shell taskset -pc $$$$ 2>/dev/null | sed -E 's/.*: *([0-9]+).*/\1/')
test:
	@scripts/install-deps.sh test
	$(CONFIGURE_TEST)
	cmake --build $(TESTBUILD) -j $(JOBS)
	$(CONFIGURE_CLANG)
	cmake --build $(CLANGBUILD) -j $(JOBS)
	$(CONFIGURE_FUZZ)
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_targets
	$(CONFIGURE_TSAN)
	cmake --build $(TSANBUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(TESTBUILD) && taskset -c $(ONE_CPU) ctest --output-on-failure -j $(JOBS) -L stations
	cd $(CLANGBUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(FUZZBUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(TSANBUILD) && ctest --output-on-failure -j $(JOBS) -L stations

# The long form of the multi-process stress (tests/edit/test_history_stress.cpp, and the
# four whole programs of test_edit_stress.cpp): STRESS_PROCESSES stations of
# STRESS_OPERATIONS operations each, on all CPUs and then pinned to one.
STRESS_PROCESSES ?= 8
STRESS_OPERATIONS ?= 2000
STRESS_ENV = QRK_STRESS_PROCESSES=$(STRESS_PROCESSES) QRK_STRESS_OPERATIONS=$(STRESS_OPERATIONS)
stress:
	@scripts/install-deps.sh test
	$(CONFIGURE_TEST)
	cmake --build $(TESTBUILD) -j $(JOBS) --target test_edit_stress
	$(STRESS_ENV) $(TESTBUILD)/bin/test_edit_stress
	$(STRESS_ENV) taskset -c $(ONE_CPU) $(TESTBUILD)/bin/test_edit_stress

# clang-format in check mode on every source file and clang-tidy on every library source
# (.clang-format, .clang-tidy); fails on any finding. The tree is only configured, with
# clang, for its compile_commands.json.
lint:
	@scripts/install-deps.sh lint
	CC=clang CXX=clang++ cmake -S . -B $(LINTBUILD) -DCMAKE_BUILD_TYPE=Debug -DQRK_TESTS=OFF >/dev/null
	scripts/lint.py --build $(LINTBUILD) -j $(JOBS)

# Long fuzzing runs (FUZZ_SECONDS each).
FUZZ_SECONDS ?= 300
fuzz:
	@scripts/install-deps.sh test
	$(CONFIGURE_FUZZ)
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run-fuzzers.sh $(FUZZBUILD)

# Benchmarks, built with optimisation; see bench/README.md.
bench:
	@scripts/install-deps.sh bench
	cmake -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release -DQRK_TESTS=OFF -DQRK_BENCH=ON >/dev/null
	cmake --build $(BENCHBUILD) -j $(JOBS)
	scripts/run-benchmarks.sh $(BENCHBUILD)

clean:
	rm -rf $(BUILD)
