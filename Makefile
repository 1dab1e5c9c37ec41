# Thin wrappers over CMake and CTest.  `make run` builds TALDO and starts it in
# the folder data/ (made when missing); `make test` builds and runs every test;
# `make install` puts the programs in $(PREFIX)/bin and their manual pages in
# $(PREFIX)/share/man/man1 (under $(DESTDIR) when given, for packaging).
BUILD ?= build
JOBS ?= $(shell nproc)
# WERROR=ON makes compiler warnings errors, as continuous integration builds.
WERROR ?= OFF
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all setup build run test install asan-test clean

all: build

setup:
	@sh scripts/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DTALDO_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	mkdir -p data
	cd data && ../$(BUILD)/taldo $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

asan-test:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DTALDO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

clean:
	rm -rf build build-asan
