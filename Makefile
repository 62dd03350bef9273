# make test   set up the machine, build everything and run every test
# make build  set up and build only
BUILD ?= build
TYPE  ?= Release
JOBS  ?= $(shell nproc)

.PHONY: setup configure build test clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	@rm -rf $(BUILD)
