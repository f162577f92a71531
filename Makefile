# A thin front over CMake. Every target first installs the Debian packages it
# needs (tools/deps.sh SET..., only what is missing), then builds what it
# needs and no more.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
MIPS_BUILD := build-mips
CONSOLE_BUILD := build-console
CPU_MHZ ?=

# No "Entering/Leaving directory" lines from the sub-makes, CMake's included.
MAKEFLAGS += --no-print-directory
# Configures a build folder quietly: only CMake's warnings and errors show.
CONFIGURE = cmake --log-level=NOTICE -S . -B
# Sets up the native build folder with its tests, for the suites that need
# native helpers; a new folder leaves the benchmarks out.
CONFIGURE_NATIVE_TESTS = $(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGD_TESTS=ON \
  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DGD_BENCH=OFF)
# Sets up the MIPS target's build folder.
CONFIGURE_MIPS = $(CONFIGURE) $(MIPS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mipsel-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGD_WINDOW=OFF -DGD_TERMINAL=OFF -DGD_RECORD=OFF -DGD_BENCH=OFF \
  -DGD_NATIVE_PROGRAM=$(CURDIR)/$(BUILD)/gradientdemo
# Runs one build folder's tests, keeping the results for the summary.
CTEST = ctest --output-on-failure -j $(JOBS) --output-junit $(CURDIR)/$(1)/test-results.xml --test-dir $(1)
# The suites that make test runs, each as name:folder.
SUITES := native:$(BUILD) asan:$(ASAN_BUILD) tsan:$(TSAN_BUILD) mips:$(MIPS_BUILD) console:$(CONSOLE_BUILD)

# The console emulator's tarball, for test-console and bench-console only:
# EMULATOR=FILE, or else the first found of these, in the shared folder
# beside the checkout or beside the main checkout when this is one of its
# git worktrees.
EMULATOR_PLACES := ../shared/emulator/psp-emu.tar.xz $(abspath \
  $(shell git rev-parse --path-format=absolute --git-common-dir 2>/dev/null)/../../shared/emulator/psp-emu.tar.xz)
EMULATOR ?= $(firstword $(wildcard $(EMULATOR_PLACES)))
ifneq ($(filter test-console bench-console,$(MAKECMDGOALS)),)
ifeq ($(wildcard $(EMULATOR)),)
$(error no console emulator at $(or $(EMULATOR),$(firstword $(EMULATOR_PLACES)) nor $(lastword $(EMULATOR_PLACES))): give its tarball with EMULATOR=PATH/psp-emu.tar.xz)
endif
endif

.PHONY: all help program record run install test test-native test-asan test-tsan test-mips console test-console bench bench-console fuzz-libart clean distclean

all: program

help:
	@echo 'make            build the demo: build/gradientdemo'
	@echo 'make run        build and start the demo (settings and keys: build/gradientdemo --help)'
	@echo 'make record     install FFmpeg'"'"'s libraries and build the recording module (PSP_RECORD)'
	@echo 'make install    build the demo and install it and its modules under PREFIX'
	@echo '                (default /usr/local), below DESTDIR when set'
	@echo 'make test       build and run every suite below, then one summary; also adds the'
	@echo '                mipsel architecture, a cross toolchain and qemu (see README.md)'
	@echo 'make test-native  the optimized build'"'"'s tests (build/)'
	@echo 'make test-asan  the tests under AddressSanitizer and UBSan (build-asan/)'
	@echo 'make test-tsan  the tests under ThreadSanitizer (build-tsan/)'
	@echo 'make test-mips  the 32-bit MIPS target'"'"'s tests under qemu (build-mips/)'
	@echo 'make console    the console module: build-console/gradientdemo.elf and EBOOT.PBP,'
	@echo '                the folder PSP/GAME/GRADIENTDEMO and gradientdemo-console.zip;'
	@echo '                CPU_MHZ=333 builds one that sets the CPU to 333 MHz, into'
	@echo '                build-console-333mhz/'
	@echo 'make test-console  the console module'"'"'s tests in the console emulator'
	@echo '                (EMULATOR=PATH/psp-emu.tar.xz, else ../shared/emulator)'
	@echo 'make bench      build and run the benchmarks, 5 times each (BENCH_REPETITIONS=N)'
	@echo 'make bench-console  the console module'"'"'s vblanks per frame in the emulator:'
	@echo '                Debian'"'"'s libart, ours, ours at 333 MHz (FRAMES=N, 300); then the'
	@echo '                cost model of ours, with the console'"'"'s caches (bench/costmodel/)'
	@echo 'make fuzz-libart SECONDS=N  random paths and renders through our libart and'
	@echo '                Debian'"'"'s for N seconds (default 60), printing any that differ;'
	@echo '                RENDERS=N stops after N paths (SECONDS=0: no time limit),'
	@echo '                LANE=native, integer or mips, FUZZ_JOBS=N processes (4)'
	@echo 'make clean      remove what was built, keeping the fetched sources'
	@echo 'make distclean  remove the build folders, fetched sources included'
	@echo 'Each installs the Debian packages it needs first. JOBS=N sets the build'"'"'s parallelism.'

# The program alone. A new build folder is set up without the tests and
# benchmarks; one that make test has set up keeps them.
program:
	@tools/deps.sh program
	@$(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DGD_TESTS=OFF -DGD_BENCH=OFF)
	cmake --build $(BUILD) -j $(JOBS) --target gradientdemo

# The program with its recording module, and FFmpeg's libraries for it.
record:
	@tools/deps.sh program record
	@$(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGD_RECORD=ON \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DGD_TESTS=OFF -DGD_BENCH=OFF)
	cmake --build $(BUILD) -j $(JOBS) --target gradientdemo

# On a terminal the program runs as the foreground job of its own process
# group, so that Ctrl-C reaches it alone and make ends as the program did.
run: program
	@if [ -t 2 ]; then exec bash -mc '"$$0"; exit $$?' ./$(BUILD)/gradientdemo; \
	 else exec ./$(BUILD)/gradientdemo; fi

# The program and its modules, under PREFIX (within DESTDIR, for packaging).
PREFIX ?= /usr/local
install: program
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The whole suite: the optimized build, AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer, the MIPS target under qemu,
# and the console module in the console emulator. Every suite runs even when
# one fails; the summary at the end counts each suite's tests, and make fails
# when any suite did.
test:
	@status=0; \
	for suite in $(SUITES); do $(MAKE) test-$${suite%%:*} || status=1; done; \
	tools/test-summary.sh $(SUITES) || status=1; \
	exit $$status

test-native:
	@rm -f $(BUILD)/test-results.xml
	@tools/deps.sh program record test bench
	@$(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGD_TESTS=ON -DGD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(call CTEST,$(BUILD)) -LE console

test-asan:
	@rm -f $(ASAN_BUILD)/test-results.xml
	@tools/deps.sh program record test
	@$(CONFIGURE) $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGD_SANITIZE=address,undefined -DGD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(call CTEST,$(ASAN_BUILD))

test-tsan:
	@rm -f $(TSAN_BUILD)/test-results.xml
	@tools/deps.sh program record test
	@$(CONFIGURE) $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGD_SANITIZE=thread -DGD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	$(call CTEST,$(TSAN_BUILD))

# The 32-bit little-endian MIPS target, cross-built and run under qemu-mipsel;
# its screenshots are compared with the native build's program, its libart's
# renders with the native build of the scenes against Debian's libart, and
# with Debian's libart for the target where machines differ.
test-mips: program
	@rm -f $(MIPS_BUILD)/test-results.xml
	@tools/deps.sh test mips
	@$(CONFIGURE_NATIVE_TESTS)
	cmake --build $(BUILD) -j $(JOBS) --target art_scenes_debian
	@$(CONFIGURE_MIPS)
	cmake --build $(MIPS_BUILD) -j $(JOBS)
	$(call CTEST,$(MIPS_BUILD))

# The console module, from Debian's packages and our SDK layer (sdk/).
console:
	@tools/deps.sh console
	@$(MAKE) -f sdk/console.mk B=$(CONSOLE_BUILD) JOBS=$(JOBS) CPU_MHZ=$(CPU_MHZ)

# The module in the emulator, checked by tests that the native build folder
# holds (labelled console); their results are kept in the console's folder.
# Both modules are tested: the default one and the one at 333 MHz.
test-console: console
	@$(MAKE) -f sdk/console.mk B=$(CONSOLE_BUILD) JOBS=$(JOBS) CPU_MHZ=333
	@rm -f $(CONSOLE_BUILD)/test-results.xml
	@tools/deps.sh program test emulator
	@$(MAKE) -f sdk/console.mk B=$(CONSOLE_BUILD) EMULATOR=$(EMULATOR) emulator
	@$(CONFIGURE_NATIVE_TESTS)
	cmake --build $(BUILD) -j $(JOBS) --target console_tests
	ctest --output-on-failure -j $(JOBS) --output-junit $(CURDIR)/$(CONSOLE_BUILD)/test-results.xml \
	  --test-dir $(BUILD) -L console

# Each benchmark runs BENCH_REPETITIONS times; the report gives their mean,
# median, standard deviation and coefficient of variation.
BENCH_REPETITIONS ?= 5
bench:
	@tools/deps.sh program bench
	@$(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGD_BENCH=ON \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DGD_TESTS=OFF)
	cmake --build $(BUILD) -j $(JOBS) --target gradientdemo_bench
	./$(BUILD)/bench/gradientdemo_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_report_aggregates_only=true

# The console module's speed in the emulator, frame by frame: with Debian's
# libart as it comes (built into build-console/pristine), and with our libart
# patch series at the default clock and at 333 MHz. Then the cost model
# (bench/costmodel/): our module's code under qemu-mipsel with a model of
# the console's caches, checked against the emulator's run of it.
bench-console: console
	@tools/deps.sh emulator costmodel
	@$(MAKE) -f sdk/console.mk B=$(CONSOLE_BUILD) EMULATOR=$(EMULATOR) emulator
	@$(MAKE) -f sdk/console.mk B=$(CONSOLE_BUILD) JOBS=$(JOBS) LIBART=pristine
	@$(MAKE) -f sdk/console.mk B=$(CONSOLE_BUILD) JOBS=$(JOBS) CPU_MHZ=333
	@$(MAKE) -f bench/costmodel/costmodel.mk B=$(CONSOLE_BUILD) JOBS=$(JOBS)
	@keep=$(CONSOLE_BUILD)/costmodel/emulator && rm -rf $$keep && mkdir -p $$keep && \
	  BENCH_CONSOLE_KEEP=$$keep PSP_EMU=$(CONSOLE_BUILD)/psp-emu/run bench/console.sh $(or $(FRAMES),300) 20 \
	  "Debian's=$(CONSOLE_BUILD)/pristine/gradientdemo.elf" ours=$(CONSOLE_BUILD)/gradientdemo.elf \
	  ours=$(CONSOLE_BUILD)-333mhz/gradientdemo.elf && \
	  bench/costmodel/run.sh $(or $(FRAMES),300) 20 $$keep/2.work $$keep/2.png $(CONSOLE_BUILD)/costmodel

# libart's differential test with fresh seeds, for SECONDS or RENDERS paths,
# on one LANE: native, integer (the scan converter's integers forced) or
# mips (under qemu), in FUZZ_JOBS processes.
SECONDS ?= 60
RENDERS ?= 0
LANE ?= native
FUZZ_JOBS ?= 4
fuzz-libart:
ifeq ($(LANE),mips)
	@tools/deps.sh test mips
	@$(CONFIGURE_MIPS)
	cmake --build $(MIPS_BUILD) -j $(JOBS) --target art_fuzz_integer art_fuzz_debian
	@tools/fuzz-libart.sh $(MIPS_BUILD) $(SECONDS) $(LANE) $(RENDERS) $(FUZZ_JOBS)
else
	@tools/deps.sh program test
	@$(CONFIGURE_NATIVE_TESTS)
	cmake --build $(BUILD) -j $(JOBS) --target art_fuzz art_fuzz_integer art_fuzz_debian
	@tools/fuzz-libart.sh $(BUILD) $(SECONDS) $(LANE) $(RENDERS) $(FUZZ_JOBS)
endif

# clean keeps the fetched sources (each folder's libart/sources, the
# console's sources), so a rebuild fetches nothing; distclean removes them.
NATIVE_BUILDS := $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(MIPS_BUILD)
clean:
	@for d in $(NATIVE_BUILDS); do \
	  [ ! -d $$d ] || find $$d -mindepth 1 -maxdepth 1 ! -name libart -exec rm -rf {} +; \
	  [ ! -d $$d/libart ] || find $$d/libart -mindepth 1 -maxdepth 1 ! -name sources -exec rm -rf {} +; \
	done
	@[ ! -d $(CONSOLE_BUILD) ] || find $(CONSOLE_BUILD) -mindepth 1 -maxdepth 1 ! -name sources -exec rm -rf {} +
	rm -rf $(CONSOLE_BUILD)-333mhz

distclean:
	rm -rf $(NATIVE_BUILDS) $(CONSOLE_BUILD) $(CONSOLE_BUILD)-333mhz
