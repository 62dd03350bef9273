# make test   set up the machine, build the programs and tests and run every test (one of which
#             builds the benchmarks)
# make build  set up and build only, the benchmarks included
# make run    set up, build and start Quillmar on the sample project of the home folder (made
#             first when missing; without a display: run the rsi2_pullback example in the terminal)
# make shots  render every registered view, light and dark, into build/shots (offscreen, on a
#             sample project made by the engine in a scratch home folder); AREAS="trades data"
#             renders only those areas; SIZE=1920x1080 or SIZE=least lays them out at that window size
BUILD ?= build
TYPE  ?= Release
JOBS  ?= $(shell nproc)
AREAS ?=
SIZE  ?=
# The C++ compiler: Clang builds the whole project with a quarter less processor time than GCC
# and the engine runs as fast (setup installs it). COMPILER=g++ builds with GCC; COMPILER= keeps
# the build folder's, or the system's c++ in a new one.
COMPILER ?= clang++
# Extra CMake options, e.g. CMAKE_ARGS=-DQM_WARNINGS_AS_ERRORS=ON (as CI builds)
CMAKE_ARGS ?=

.PHONY: setup configure programs build test run shots clean

setup:
	@bash scripts/setup.sh $(COMPILER)

# A build folder made with another compiler is configured from scratch: CMake would otherwise drop
# its cache on its own and with it the options given here.
configure: setup
	@if [ -n "$(COMPILER)" ] && [ -f $(BUILD)/CMakeCache.txt ] && \
	    ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$$(command -v $(COMPILER) || echo $(COMPILER))" $(BUILD)/CMakeCache.txt; then \
	  rm -rf $(BUILD)/CMakeCache.txt $(BUILD)/CMakeFiles; fi
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) $(CMAKE_ARGS) \
	  $(if $(COMPILER),-DCMAKE_CXX_COMPILER=$$(command -v $(COMPILER) || echo $(COMPILER))) > /dev/null

# The application, the engine and the tests' programs: everything but the benchmarks.
programs: configure
	@cmake --build $(BUILD) -j $(JOBS)

build: programs
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks

test: programs
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: programs
	@bash scripts/run-app.sh $(BUILD)

shots: programs
	@mkdir -p $(BUILD)/shots
	@$(BUILD)/app/quillmar-shots render $(BUILD)/shots $(if $(SIZE),--size $(SIZE)) $(AREAS)

clean:
	@rm -rf $(BUILD)
