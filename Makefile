# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# Most tests wait on children and sockets: two beyond the cores keep a small
# machine busy (a third off the tests' time on two cores), where twice the
# cores on a large one crowded engine turns past the 3 s title run.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) + 2 )))
QT_ENV = QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1

.PHONY: deps configure build realpeer run test asan asan-core bench fuzz format

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/mirovanti

# The real agent CLIs from the npm registry, pinned by the lock file; their
# tests skip with a message when the registry cannot be reached.
REALPEER = $(BUILD)/realpeer
realpeer: deps
	@command -v npm >/dev/null || { echo "realpeer: npm missing; the real-CLI tests will skip"; exit 0; }; \
	mkdir -p $(REALPEER); \
	if [ ! -d $(REALPEER)/node_modules ] || ! cmp -s tests/realpeer/package-lock.json $(REALPEER)/package-lock.json; then \
	  cp tests/realpeer/package.json tests/realpeer/package-lock.json tests/realpeer/.npmrc $(REALPEER)/ && \
	  (cd $(REALPEER) && timeout 600 npm ci --no-audit --no-fund >npm-ci.log 2>&1) || \
	  { rm -rf $(REALPEER)/node_modules; echo "realpeer: npm ci failed (see $(REALPEER)/npm-ci.log); the real-CLI tests will skip"; }; \
	fi

# The CLIs download while the tree compiles. A process a test leaves running fails the run.
test:
	$(MAKE) --no-print-directory -j 2 build realpeer
	$(QT_ENV) scripts/reap-suite scripts/run-suite $(BUILD) $(TEST_JOBS) $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer in
# their own build folder; a report fails its test (an end-to-end run fails on
# one in the program). Qt and the web engine keep memory to the end of the
# process on purpose, so leaks are not reported, nor the web engine's own
# deletes whose size differs from its allocation's. The rest tour measures the
# CPU a surface spends at rest, which the sanitizers' own work inflates: it
# runs in the plain build only.
ASAN_BUILD = build-asan
# By its full path: the tests start programs with an environment of their own, whose PATH may lack it.
SYMBOLIZER = external_symbolizer_path=/usr/lib/llvm-16/bin/llvm-symbolizer
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1:$(SYMBOLIZER) \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:$(SYMBOLIZER)
asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DMIROVANTI_SANITIZE=ON -DMIROVANTI_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(MAKE) realpeer BUILD=$(ASAN_BUILD)
	$(QT_ENV) $(SANITIZER_ENV) scripts/reap-suite scripts/run-suite $(ASAN_BUILD) $(TEST_JOBS) $(JOBS) --timeout 900 \
	  --exclude-regex '^RestTour\.'

# The part of the sanitizer run that fits CI's two-core budget, after `make test`: the core
# library and its tests, sanitized, starting the plain build's program and MCP client (the
# application's build alone would outlast the budget). The real-CLI tests of the core run in the
# plain build only.
ASAN_CORE_BUILD = build-asan-core
# Only the test programs whose tests it runs: one per folder of tests/core, the real-CLI one left out.
ASAN_CORE_TESTS = $(filter-out core_RealPeer,$(addprefix core_,$(notdir $(patsubst %/,%,$(wildcard tests/core/*/)))))
asan-core: build realpeer
	cmake -S . -B $(ASAN_CORE_BUILD) -G Ninja -DMIROVANTI_SANITIZE=ON -DMIROVANTI_BUILD_BENCH=OFF \
	  -DMIROVANTI_TESTS_BUILD_PROGRAM=OFF
	cmake --build $(ASAN_CORE_BUILD) -j $(JOBS) --target $(ASAN_CORE_TESTS)
	ln -sfn $(abspath $(BUILD))/realpeer $(ASAN_CORE_BUILD)/realpeer
	$(QT_ENV) $(SANITIZER_ENV) MIROVANTI_EXECUTABLE=$(abspath $(BUILD))/mirovanti \
	  scripts/reap-suite scripts/run-suite $(ASAN_CORE_BUILD) $(TEST_JOBS) $(JOBS) --timeout 900 \
	  --label-regex '^core$$' --label-exclude '^core_RealPeer$$'

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# libFuzzer targets need clang; they live in their own build folder. Each
# target starts from its committed corpus (fuzz/corpus/<target>), grows a
# working corpus in build-fuzz/corpus, and writes what it finds into the
# committed folder, where the replay tests of the ordinary build run it.
fuzz: deps
	CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DMIROVANTI_FUZZ=ON \
	  -DMIROVANTI_BUILD_TESTS=OFF -DMIROVANTI_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@for f in build-fuzz/fuzz/fuzz_*; do [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); corpus=build-fuzz/corpus/$$name; mkdir -p $$corpus; echo "== $$f"; \
	  $$f -max_total_time=$${FUZZ_SECONDS:-60} -max_len=4096 -print_final_stats=1 \
	    -artifact_prefix=fuzz/corpus/$$name/ $$corpus fuzz/corpus/$$name || exit 1; done

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
