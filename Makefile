# Thin wrapper over CMake + Ninja. `make test` installs what is missing, builds and runs every test;
# `make run` builds the language server and starts it on stdio. `make fuzz` builds the libFuzzer
# targets with clang; `make fuzz-run` runs each for FUZZ_SECONDS from its seeds in fuzz/corpus/.
# `make windows` cross-builds the Windows executable; `make test-windows` runs the tests on it
# under Wine. `make bench` runs the benchmark suites, then counts the server's instructions under
# callgrind; `make bench-instructions BASE=<another quillmark-lsp>` compares those counts with
# that executable's (the base is the first column, so the differences are the fresh build's).
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
WINDOWS_DIR ?= build-windows
JOBS ?= $(shell nproc)
BASE ?=
# bench-instructions: callgrind sessions run at once, the scenarios, where the profiles are kept
# (for callgrind_annotate).
INSTRUCTION_JOBS ?= 4
INSTRUCTION_SCENARIOS ?= startup,1MB,10MB
INSTRUCTIONS_DIR ?= $(BUILD_DIR)/instructions
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run asan fuzz fuzz-run bench bench-instructions clean windows-deps windows test-windows

all: build

deps:
	@scripts/install-deps.sh

# CMAKE_FLAGS as a build directory was last configured with, kept in <dir>/cmake-flags. The file
# is rewritten whenever the flags given differ from it, and build.ninja depends on it: changed
# flags configure the directory again, from a fresh cache (so a flag left out is dropped too),
# and Ninja then rebuilds what they change.
define configured_flags
ifneq ($$(file <$(1)/cmake-flags),$$(CMAKE_FLAGS))
.PHONY: $(1)/cmake-flags
endif
$(1)/cmake-flags:
	$$(shell mkdir -p $(1))$$(file >$$@,$$(CMAKE_FLAGS))
endef
$(eval $(call configured_flags,$(BUILD_DIR)))
$(eval $(call configured_flags,$(WINDOWS_DIR)))

$(BUILD_DIR)/build.ninja: $(BUILD_DIR)/cmake-flags
	rm -rf $(BUILD_DIR)/CMakeCache.txt $(BUILD_DIR)/CMakeFiles
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target quillmark-lsp >&2
	@exec $(BUILD_DIR)/lsp/quillmark-lsp

asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMARK_SANITIZE=ON -DQUILLMARK_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILLMARK_FUZZ=ON -DQUILLMARK_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers

fuzz-run: fuzz
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done
	@if command -v valgrind >/dev/null; then $(MAKE) --no-print-directory bench-instructions; \
	else echo "bench: valgrind is not installed, instruction counts skipped"; fi

bench-instructions: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target quillmark-lsp
	bench/instructions.py --jobs $(INSTRUCTION_JOBS) --scenarios $(INSTRUCTION_SCENARIOS) --out $(INSTRUCTIONS_DIR) \
	  $(if $(BASE),--top 25 base=$(BASE)) build=$(BUILD_DIR)/lsp/quillmark-lsp

# The cross-built libraries land in $(WINDOWS_DIR)/deps, the Wine prefix in $(WINDOWS_DIR)/wine.
windows-deps: deps
	@scripts/install-windows-deps.sh
	@JOBS=$(JOBS) scripts/build-windows-deps.sh $(WINDOWS_DIR)/deps cmake/mingw-w64-x86_64.cmake

$(WINDOWS_DIR)/build.ninja: $(WINDOWS_DIR)/cmake-flags
	rm -rf $(WINDOWS_DIR)/CMakeCache.txt $(WINDOWS_DIR)/CMakeFiles
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BENCH=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUILLMARK_WINDOWS_PREFIX=$(abspath $(WINDOWS_DIR))/deps $(CMAKE_FLAGS)

windows: windows-deps $(WINDOWS_DIR)/build.ninja
	cmake --build $(WINDOWS_DIR) -j $(JOBS) --target quillmark-lsp

test-windows: windows-deps $(WINDOWS_DIR)/build.ninja
	cmake --build $(WINDOWS_DIR) -j $(JOBS)
	scripts/wine-ctest.sh $(WINDOWS_DIR) -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR) $(WINDOWS_DIR)
