# A thin front over CMake. Every target first installs the Debian packages it
# needs (tools/deps.sh SET..., only what is missing), then builds what it
# needs and no more.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
MIPS_BUILD := build-mips
CONSOLE_BUILD := build-console
WEB_BUILD := build-web
DEB_BUILD := build-deb
CPU_MHZ ?=
# The fetched Debian sources, one cache for every build folder.
DOWNLOADS := downloads

PREFIX ?= /usr/local
BENCH_REPETITIONS ?= 5
FRAMES ?= 300
SECONDS ?= 60
RENDERS ?= 0
LANE ?= native
FUZZ_JOBS ?= 4
PORT ?= 8000

# What reaches a shell is refused when it cannot be what it stands for:
# the folders and files that make names, a newline in DESTDIR or PREFIX
# (which the recipes quote), counts that are not whole numbers, a clock
# other than 222 or 333 (tools/args.mk).
include $(dir $(lastword $(MAKEFILE_LIST)))tools/args.mk
ARGS_REFUSED := $(call refused,name:BUILD name:ASAN_BUILD name:TSAN_BUILD name:MIPS_BUILD name:CONSOLE_BUILD \
  name:DEB_BUILD name:WEB_BUILD name:DOWNLOADS text:DESTDIR text:PREFIX count:JOBS count:BENCH_REPETITIONS count:FRAMES \
  number:SECONDS number:RENDERS lane:LANE count:FUZZ_JOBS count:PORT clock:CPU_MHZ text:FRESH_DEBIAN $(if $(EMULATOR),name:EMULATOR))
ifneq ($(ARGS_REFUSED),)
$(error $(ARGS_REFUSED))
endif

# No "Entering/Leaving directory" lines from the sub-makes, CMake's included.
MAKEFLAGS += --no-print-directory
# Configures a build folder quietly: only CMake's warnings and errors show.
CONFIGURE = cmake --log-level=NOTICE -DGD_DOWNLOADS=$(call q,$(abspath $(DOWNLOADS))) -S . -B
# Sets up the native build folder with its tests, for the suites that need
# native helpers; a new folder leaves the benchmarks out.
CONFIGURE_NATIVE_TESTS = $(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGD_TESTS=ON \
  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DGD_BENCH=OFF)
# Sets up the MIPS target's build folder.
CONFIGURE_MIPS = $(CONFIGURE) $(MIPS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(call q,$(CURDIR)/cmake/mipsel-linux-gnu.cmake) \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGD_WINDOW=OFF -DGD_TERMINAL=OFF -DGD_RECORD=OFF -DGD_BENCH=OFF \
  -DGD_NATIVE_PROGRAM=$(call q,$(CURDIR)/$(BUILD)/gradientdemo)
# Runs a suite's tests (its name, the folder that keeps its log and results,
# then ctest's arguments): the terminal gets a line per failed test.
CTEST = tools/ctest-briefly.sh $(1) $(2) -j $(JOBS)
# Runs a suite's build step with its output in the folder's build-log.txt,
# shown only when it fails.
QUIETLY = tools/quietly.sh $(1)/build-log.txt
# Makes way for a suite's new logs and results.
FRESH = rm -f $(1)/test-results.xml $(1)/test-log.txt $(1)/build-log.txt
# The suites that make test runs, each as name:folder.
SUITES := native:$(BUILD) asan:$(ASAN_BUILD) tsan:$(TSAN_BUILD) mips:$(MIPS_BUILD) console:$(CONSOLE_BUILD) \
  web:$(WEB_BUILD)

# The console emulator's tarball, for test-console and bench-console only:
# EMULATOR=FILE, or else the first found of these, in the shared folder
# beside the checkout or beside the main checkout when this is one of its
# git worktrees. It is no Debian package: without one, make test runs every
# other suite and its summary says so; one named that is not there stops it.
EMULATOR_PLACES := ../shared/emulator/psp-emu.tar.xz $(abspath \
  $(shell git rev-parse --path-format=absolute --git-common-dir 2>/dev/null)/../../shared/emulator/psp-emu.tar.xz)
EMULATOR_GIVEN := $(call given,EMULATOR)
EMULATOR ?= $(firstword $(wildcard $(EMULATOR_PLACES)))
EMULATOR_HOW := give its tarball with EMULATOR=PATH/psp-emu.tar.xz
ifeq ($(wildcard $(EMULATOR)),)
ifneq ($(EMULATOR_GIVEN),)
ifneq ($(filter test test-console bench-console,$(MAKECMDGOALS)),)
$(error no console emulator at $(EMULATOR): $(EMULATOR_HOW))
endif
endif
ifneq ($(filter test-console bench-console,$(MAKECMDGOALS)),)
$(error no console emulator in ../shared/emulator beside the checkout, nor beside the main checkout of this worktree: $(EMULATOR_HOW))
endif
CONSOLE_SKIPPED := console:no console emulator beside the checkout, and it is no Debian package: $(EMULATOR_HOW)
endif

.PHONY: all help program record run install deb lintian fresh-debian test test-native test-asan test-tsan test-mips console test-console web run-web test-web bench bench-console bench-web fuzz-libart clean distclean

all: program

help:
	@echo 'make            build the demo: build/gradientdemo'
	@echo 'make run        build and start the demo (settings and keys: build/gradientdemo --help)'
	@echo 'make record     install FFmpeg'"'"'s libraries and build the recording module (PSP_RECORD)'
	@echo 'make install    build the demo and install it and its modules under PREFIX'
	@echo '                (default /usr/local), below DESTDIR when set'
	@echo 'make deb        the Debian packages, into build-deb/ (gradientdemo_VERSION_ARCH.deb and'
	@echo '                one for each module: window, terminal, record)'
	@echo 'make lintian    the Debian packages, checked by lintian'
	@echo 'make fresh-debian  make deb and apt-get install in a new debootstrap tree (as root,'
	@echo '                FRESH_DEBIAN=DIR, default /tmp/gradientdemo-fresh-debian)'
	@echo 'make test       build and run every suite below, then a table of them; adds the'
	@echo '                mipsel architecture, a cross toolchain and qemu (see README.md)'
	@echo 'make test-native  the optimized build'"'"'s tests (build/)'
	@echo 'make test-asan  the tests under AddressSanitizer and UBSan (build-asan/)'
	@echo 'make test-tsan  the tests under ThreadSanitizer (build-tsan/)'
	@echo 'make test-mips  the 32-bit MIPS target'"'"'s tests under qemu (build-mips/)'
	@echo 'make console    the console module: build-console/gradientdemo.elf and EBOOT.PBP,'
	@echo '                the folder PSP/GAME/GRADIENTDEMO and gradientdemo-VERSION-console-222mhz.zip;'
	@echo '                CPU_MHZ=333 builds the package that sets the CPU to 333 MHz, into'
	@echo '                build-console-333mhz/ (PSP/GAME/GRADIENTDEMO333, ...-333mhz.zip)'
	@echo 'make test-console  the console module'"'"'s tests in the console emulator'
	@echo '                (EMULATOR=PATH/psp-emu.tar.xz, else ../shared/emulator)'
	@echo 'make web        the page: the demo for a browser, with Debian'"'"'s emscripten, in build-web/'
	@echo 'make run-web    build the page and serve it on http://127.0.0.1:8000/ (PORT=N), until Ctrl-C'
	@echo 'make test-web   the page'"'"'s tests in Debian'"'"'s headless Chromium'
	@echo 'make bench      build and run the benchmarks, 5 times each (BENCH_REPETITIONS=N)'
	@echo 'make bench-console  the console module'"'"'s vblanks per frame in the emulator:'
	@echo '                Debian'"'"'s libart, ours, ours at 333 MHz (FRAMES=N, 300); then the'
	@echo '                cost model of ours, with the console'"'"'s caches (bench/costmodel/)'
	@echo 'make bench-web  a frame'"'"'s time in the page beside the native program'"'"'s (FRAMES=N, 600)'
	@echo 'make fuzz-libart SECONDS=N  random paths and renders through our libart and'
	@echo '                Debian'"'"'s for N seconds (default 60), printing any that differ;'
	@echo '                RENDERS=N stops after N paths (SECONDS=0: no time limit),'
	@echo '                LANE=native, integer or mips, FUZZ_JOBS=N processes (4)'
	@echo 'make clean      remove the build folders, keeping the fetched sources (downloads/)'
	@echo 'make distclean  remove the build folders and the fetched sources'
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
install: program
	DESTDIR=$(call qarg,DESTDIR) cmake --install $(BUILD) --prefix $(call qarg,PREFIX)

# The Debian packages, into build-deb/: gradientdemo_VERSION_ARCH.deb and
# those of its modules (window, terminal, record).
deb:
	@tools/deps.sh program record deb
	tools/deb.sh $(DEB_BUILD) $(DOWNLOADS) $(JOBS)

# The packages checked by lintian: its errors fail, its warnings show.
lintian: deb
	@tools/deps.sh lintian
	lintian --fail-on error --no-tag-display-limit $(DEB_BUILD)/gradientdemo_*.changes

# The Debian package as a new user makes it, in a fresh Debian 12 under
# FRESH_DEBIAN (as root, some minutes, the network): make deb in a clone of HEAD,
# apt-get install, and the installed program's picture.
FRESH_DEBIAN ?= /tmp/gradientdemo-fresh-debian
fresh-debian: program
	@tools/deps.sh fresh
	tools/fresh-debian.sh $(call qarg,FRESH_DEBIAN) $(JOBS)

# The whole suite: the optimized build, AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer, the MIPS target under qemu,
# and the console module in the console emulator. Every suite runs even when
# one fails; the summary at the end counts each suite's tests, and make fails
# when any suite did.
# The suites it runs: all of them, but the console's without an emulator.
TEST_SUITES = $(filter-out $(if $(CONSOLE_SKIPPED),console:%),$(SUITES))
test:
	@status=0; \
	for suite in $(TEST_SUITES); do \
	  $(MAKE) test-$${suite%%:*} || status=1; done; \
	tools/test-summary.sh $(if $(CONSOLE_SKIPPED),--skipped $(call q,$(CONSOLE_SKIPPED))) \
	  $(TEST_SUITES) || status=1; \
	exit $$status

test-native:
	@$(call FRESH,$(BUILD))
	@tools/deps.sh program record test bench deb lintian
	@echo "native: building $(BUILD)/"
	@$(call QUIETLY,$(BUILD)) $(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGD_TESTS=ON -DGD_BENCH=ON
	@$(call QUIETLY,$(BUILD)) cmake --build $(BUILD) -j $(JOBS)
	@$(call CTEST,native,$(BUILD)) --test-dir $(BUILD) -LE 'console|web'

test-asan:
	@$(call FRESH,$(ASAN_BUILD))
	@tools/deps.sh program record test
	@echo "asan: building $(ASAN_BUILD)/"
	@$(call QUIETLY,$(ASAN_BUILD)) $(CONFIGURE) $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGD_SANITIZE=address,undefined -DGD_BENCH=OFF
	@$(call QUIETLY,$(ASAN_BUILD)) cmake --build $(ASAN_BUILD) -j $(JOBS)
	@$(call CTEST,asan,$(ASAN_BUILD)) --test-dir $(ASAN_BUILD)

test-tsan:
	@$(call FRESH,$(TSAN_BUILD))
	@tools/deps.sh program record test
	@echo "tsan: building $(TSAN_BUILD)/"
	@$(call QUIETLY,$(TSAN_BUILD)) $(CONFIGURE) $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGD_SANITIZE=thread -DGD_BENCH=OFF
	@$(call QUIETLY,$(TSAN_BUILD)) cmake --build $(TSAN_BUILD) -j $(JOBS)
	@$(call CTEST,tsan,$(TSAN_BUILD)) --test-dir $(TSAN_BUILD)

# The 32-bit little-endian MIPS target, cross-built and run under qemu-mipsel;
# its screenshots are compared with the native build's program, its libart's
# renders with the native build of the scenes against Debian's libart, and
# with Debian's libart for the target where machines differ.
test-mips:
	@$(call FRESH,$(MIPS_BUILD))
	@tools/deps.sh program test mips
	@echo "mips: building $(MIPS_BUILD)/ (and the native program in $(BUILD)/)"
	@$(call QUIETLY,$(MIPS_BUILD)) $(CONFIGURE_NATIVE_TESTS)
	@$(call QUIETLY,$(MIPS_BUILD)) cmake --build $(BUILD) -j $(JOBS) --target gradientdemo art_scenes_debian
	@$(call QUIETLY,$(MIPS_BUILD)) $(CONFIGURE_MIPS)
	@$(call QUIETLY,$(MIPS_BUILD)) cmake --build $(MIPS_BUILD) -j $(JOBS)
	@$(call CTEST,mips,$(MIPS_BUILD)) --test-dir $(MIPS_BUILD)

# The console module, from Debian's packages and our SDK layer (sdk/).
console:
	@tools/deps.sh console
	@$(MAKE) -f sdk/console.mk B=$(CONSOLE_BUILD) DOWNLOADS=$(DOWNLOADS) JOBS=$(JOBS) CPU_MHZ=$(CPU_MHZ)

# The module in the emulator, checked by tests that the native build folder
# holds (labelled console); their results are kept in the console's folder.
# Both modules are tested: the default one and the one at 333 MHz.
test-console:
	@$(call FRESH,$(CONSOLE_BUILD))
	@tools/deps.sh console program test emulator
	@echo "console: building $(CONSOLE_BUILD)/ (and its tests in $(BUILD)/)"
	@$(call QUIETLY,$(CONSOLE_BUILD)) $(MAKE) -f sdk/console.mk B=$(CONSOLE_BUILD) JOBS=$(JOBS) CPU_MHZ=$(CPU_MHZ)
	@$(call QUIETLY,$(CONSOLE_BUILD)) $(MAKE) -f sdk/console.mk B=$(CONSOLE_BUILD) JOBS=$(JOBS) CPU_MHZ=333
	@$(call QUIETLY,$(CONSOLE_BUILD)) $(MAKE) -f sdk/console.mk B=$(CONSOLE_BUILD) EMULATOR=$(EMULATOR) emulator
	@$(call QUIETLY,$(CONSOLE_BUILD)) $(CONFIGURE_NATIVE_TESTS)
	@$(call QUIETLY,$(CONSOLE_BUILD)) cmake --build $(BUILD) -j $(JOBS) --target console_tests
	@$(call CTEST,console,$(CONSOLE_BUILD)) --test-dir $(BUILD) -L console

# The page: the program with the stand-in's model and the browser's host,
# built with Debian's emscripten into build-web/ (index.html, its script and
# its wasm), served by Python's standard library on 127.0.0.1 (PORT=N).
web:
	@tools/deps.sh program web
	@$(CONFIGURE) $(WEB_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(call q,$(CURDIR)/cmake/emscripten.cmake) \
	  -DCMAKE_BUILD_TYPE=Release -DGD_TESTS=OFF -DGD_BENCH=OFF -DGD_RECORD=OFF
	cmake --build $(WEB_BUILD) -j $(JOBS)

run-web: web
	@if [ -t 2 ]; then exec bash -mc '"$$0" "$$@"; exit $$?' python3 tools/serve-web.py $(WEB_BUILD) $(PORT); \
	 else exec python3 tools/serve-web.py $(WEB_BUILD) $(PORT); fi

# The page in Debian's headless Chromium, checked by tests of the native
# build folder (labelled web); their results are kept in the page's folder.
test-web:
	@$(call FRESH,$(WEB_BUILD))
	@tools/deps.sh program web test browser
	@echo "web: building $(WEB_BUILD)/ (and its tests in $(BUILD)/)"
	@$(call QUIETLY,$(WEB_BUILD)) $(MAKE) web
	@$(call QUIETLY,$(WEB_BUILD)) $(CONFIGURE_NATIVE_TESTS)
	@$(call QUIETLY,$(WEB_BUILD)) cmake --build $(BUILD) -j $(JOBS) --target web_tests gradientdemo
	@$(call CTEST,web,$(WEB_BUILD)) --test-dir $(BUILD) -L web

# Each benchmark runs BENCH_REPETITIONS times; the report gives their mean,
# median, standard deviation and coefficient of variation.
bench:
	@tools/deps.sh program bench
	@$(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGD_BENCH=ON \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DGD_TESTS=OFF)
	cmake --build $(BUILD) -j $(JOBS) --target gradientdemo_bench
	./$(BUILD)/bench/gradientdemo_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_report_aggregates_only=true

# The time a frame takes in the page (wasm, headless Chromium) beside the
# native program's, from their stats lines with fast vblanks; 600 frames
# unless FRAMES is given (its default, 300, is bench-console's).
bench-web: web program
	@tools/deps.sh browser
	bench/web.py $(if $(call given,FRAMES),$(FRAMES),600) $(BENCH_REPETITIONS) $(WEB_BUILD) $(BUILD)/gradientdemo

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
	  BENCH_CONSOLE_KEEP=$$keep PSP_EMU=$(CONSOLE_BUILD)/psp-emu/run bench/console.sh $(FRAMES) 20 \
	  "Debian's=$(CONSOLE_BUILD)/pristine/gradientdemo.elf" ours=$(CONSOLE_BUILD)/gradientdemo.elf \
	  ours=$(CONSOLE_BUILD)-333mhz/gradientdemo.elf && \
	  bench/costmodel/run.sh $(FRAMES) 20 $$keep/2.work $$keep/2.png $(CONSOLE_BUILD)/costmodel

# libart's differential test with fresh seeds, for SECONDS or RENDERS paths,
# on one LANE: native, integer (the scan converter's integers forced) or
# mips (under qemu), in FUZZ_JOBS processes.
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

# clean removes the build folders and keeps the fetched sources, so a
# rebuild fetches nothing; distclean removes those too.
BUILDS := $(BUILD) build-debug $(ASAN_BUILD) $(TSAN_BUILD) $(MIPS_BUILD) $(CONSOLE_BUILD) $(CONSOLE_BUILD)-333mhz $(DEB_BUILD) \
  $(WEB_BUILD)
clean:
	rm -rf $(BUILDS)

distclean: clean
	rm -rf $(DOWNLOADS)
