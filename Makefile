# Thin wrappers over CMake and CTest.  `make run` builds TALDO and starts it in
# the folder data/ (made when missing); `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
# WERROR=ON makes compiler warnings errors, as continuous integration builds.
WERROR ?= OFF

.PHONY: all setup build run test asan-test clean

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

asan-test:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DTALDO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

clean:
	rm -rf build build-asan
