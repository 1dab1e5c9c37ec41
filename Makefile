# Thin wrappers over CMake and CTest.  `make run` builds the two programs only
# (taldo and taldofile) and starts TALDO in the folder data/ (made when
# missing); `make test` builds everything (the tests and benchmarks too) and
# runs every test; `make install` puts the programs in $(PREFIX)/bin and their
# manual pages in $(PREFIX)/share/man/man1 (under $(DESTDIR) when given, for
# packaging).
BUILD ?= build
JOBS ?= $(shell nproc)
# WERROR=ON makes compiler warnings errors, as continuous integration builds.
WERROR ?= OFF
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all setup build programs run test install asan-test clean

all: build

setup:
	@sh scripts/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DTALDO_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The programs alone, without the tests and benchmarks.
programs: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target taldo taldofile

run: programs
	mkdir -p data
	cd data && ../$(BUILD)/taldo $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

asan-test:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DTALDO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

clean:
	rm -rf build build-asan
