# make test   set up the machine, build everything and run every test
# make build  set up and build only
# make run    set up, build, make the sample store in the home folder if missing and run the
#             rsi2_pullback example on it
BUILD ?= build
TYPE  ?= Release
JOBS  ?= $(shell nproc)

.PHONY: setup configure build test run clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@bash scripts/run-sample.sh $(BUILD)

clean:
	@rm -rf $(BUILD)
