# The console module: the program's own sources (render/, console/) with
# this SDK layer, newlib, soft-float doubles and libart, all built from
# Debian's packages. Run from the top of the tree:
#   make -f sdk/console.mk B=build-console [LIBART=patched|pristine] [CPU_MHZ=333]
# LIBART=pristine links Debian's libart without our patch series, into
# $(B)/pristine/, to compare against. CPU_MHZ=333 links a module whose
# start-up sets the CPU's clock to 333 MHz (the bus to 166) before main,
# into $(B)-333mhz/; without it the module runs at the system's 222 MHz.
# The console emulator is installed only by the target emulator, for the
# tests and benchmarks:
#   make -f sdk/console.mk B=build-console emulator EMULATOR=PATH/psp-emu.tar.xz
B ?= build-console
# The fetched Debian sources, shared with the other build folders.
DOWNLOADS ?= downloads
JOBS ?= $(shell nproc)
LIBART ?= patched
CPU_MHZ ?=

# What reaches a shell is refused when it cannot be what it stands for
# (tools/args.mk).
include tools/args.mk
ARGS_REFUSED := $(call refused,name:B name:DOWNLOADS count:JOBS clock:CPU_MHZ $(if $(EMULATOR),name:EMULATOR))
ifneq ($(ARGS_REFUSED),)
$(error $(ARGS_REFUSED))
endif

NEWLIB_VERSION := 3.3.0-1.3+deb12u1
NEWLIB_DSC_SHA256 := e6326404ef649f767d024a4c6b0e8318f8ef6c990dbf2057fa4b6c072dbdfc46
GCC_SOURCE_VERSION := 12.2.0-14+deb12u1
GCC_SOURCE_SHA256 := 8f2a5411028dfe216aeb6346b926df0cc7471f375c6a375bf180fbf279af02a1

TARGET_FLAGS := $(shell . sdk/target-flags.sh && echo "$$TARGET_FLAGS $$TARGET_SECTIONS")
TARGET_NOSTDINC := $(shell . sdk/target-flags.sh && echo "$$TARGET_NOSTDINC")
CC := mipsel-linux-gnu-gcc
CXX := mipsel-linux-gnu-g++
PREFIX := $(B)/sysroot/mipsel-none-elf
NEWLIB := $(PREFIX)/lib/libc.a
SOFTFP := $(PREFIX)/lib/libgcc-sf.a

ifeq ($(LIBART),patched)
OUT := $(B)
LIBART_TREE_CMD := tools/libart-source.sh --downloads $(DOWNLOADS) $(B)
else ifeq ($(LIBART),pristine)
OUT := $(B)/pristine
LIBART_TREE_CMD := tools/libart-source.sh --pristine --downloads $(DOWNLOADS) $(B)
else
$(error LIBART is patched or pristine)
endif
LIBART_ROOT := $(B)/libart-root-$(LIBART)
OBJ := $(B)/obj-$(LIBART)
IMPORT_CHOICES :=

# The version, set once in CMakeLists.txt's project(); PARAM.SFO's
# DISC_VERSION is its major and minor as X.YY (1.1.0 gives 1.10).
VERSION := $(shell sed -n 's/^project.gradientdemo VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
DISC_VERSION := $(shell printf '%d.%02d' $(wordlist 1,2,$(subst ., ,$(VERSION))))
ifeq ($(VERSION),)
$(error no version in CMakeLists.txt's project())
endif

# Each package's identity: its title in the game menu, its disc ID (which
# the emulator also keys its settings on), its folder on the memory stick
# and its zip file, so that the two can lie side by side.
ifeq ($(CPU_MHZ),333)
OUT := $(B)-333mhz$(patsubst $(B)%,%,$(OUT))
OBJ := $(OUT)/obj-$(LIBART)
CLOCK_FLAGS := -DGD_CPU_MHZ=333
IMPORT_CHOICES := clock
CLOCK := 333
TITLE := GRADIENTDEMO 333 MHz
DISC_ID := GRAD00333
FOLDER := GRADIENTDEMO333
ICON_LABEL := 333 MHz
else ifneq ($(filter-out 222,$(CPU_MHZ)),)
$(error CPU_MHZ is 333, or 222 (the default: the system's clock, not set))
else
CLOCK := 222
TITLE := GRADIENTDEMO
DISC_ID := GRAD00001
FOLDER := GRADIENTDEMO
ICON_LABEL :=
endif
ZIP := gradientdemo-$(VERSION)-console-$(CLOCK)mhz.zip
LIBART_LIB := $(LIBART_ROOT)/lib/libart_lgpl_2.a

include cmake/program.mk
WARNINGS := $(GD_WARNINGS) $(GD_WERROR_FLAGS)
INCLUDES := $(TARGET_NOSTDINC) -isystem $(PREFIX)/include -isystem $(LIBART_ROOT)/include/libart-2.0 -I.
CXXFLAGS := -O2 $(TARGET_FLAGS) $(WARNINGS) -std=c++20 -nostdinc++ -isystem sdk/include \
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit $(INCLUDES)
CFLAGS := -O2 $(TARGET_FLAGS) $(WARNINGS) -std=c11 $(CLOCK_FLAGS) $(INCLUDES)
# ld's default script, with the record's sections and the heap inserted, at
# the console's load address for plain executables; with pages of 4 KiB the
# first segment starts right there. The hot functions go first, together
# (sdk/hot-text.ld, from the cost model's profile).
LINK_SCRIPTS := console/module_sections.ld sdk/heap.ld sdk/hot-text.ld
LDFLAGS := $(TARGET_FLAGS) -nostdlib -static -Wl,-Ttext-segment=0x08804000 -Wl,-z,max-page-size=0x1000 -Wl,-e,_start \
  -Wl,--gc-sections -Wl,-T,console/module_sections.ld -Wl,-T,sdk/heap.ld -Wl,-T,sdk/hot-text.ld
LIBS := -L$(PREFIX)/lib -L$(LIBART_ROOT)/lib -Wl,--start-group -lart_lgpl_2 -lm -lc -lgcc-sf -Wl,--end-group

PROGRAM_SRCS := $(GD_RENDER_SOURCES) $(GD_CONSOLE_SOURCES)
SDK_SRCS := sdk/startup.c sdk/syscalls.c sdk/heap.c
OBJS := $(PROGRAM_SRCS:%.cpp=$(OBJ)/%.o) $(SDK_SRCS:%.c=$(OBJ)/%.o) $(OBJ)/imports.o

.PHONY: all emulator FORCE
all: $(OUT)/gradientdemo.elf $(OUT)/EBOOT.PBP
ifeq ($(LIBART),patched)
# The folder to copy to a memory stick's root, and a zip file holding it.
all: $(OUT)/PSP/GAME/$(FOLDER)/EBOOT.PBP $(OUT)/$(ZIP)
endif

# The module with smaller heaps, for the tests: 16 KiB holds no frame (libart's
# allocator ends the program), 256 KiB a frame but not libart's gradient cache.
HEAP_TEST_MODULES := $(OUT)/heap-16384.elf $(OUT)/heap-262144.elf
ifeq ($(LIBART)$(CLOCK_FLAGS),patched)
all: $(HEAP_TEST_MODULES)
endif

# Sources, cached in $(DOWNLOADS): a rebuild fetches nothing. Each source
# tree is checked against its tarballs' sums (and libart's patch series)
# before every build, and each library carries the key of the tree it was
# built from: a tree that differs is unpacked again, a library whose key
# differs is built again.
$(NEWLIB): sdk/build-newlib.sh sdk/target-flags.sh FORCE
	@tree=$$(tools/fetch-source.sh newlib $(NEWLIB_VERSION) $(NEWLIB_DSC_SHA256) $(DOWNLOADS)) && \
	  sdk/build-newlib.sh "$$tree" $(B)/newlib $(B)/sysroot $(JOBS)

$(SOFTFP): sdk/build-softfp.sh sdk/softdouble.c sdk/target-flags.sh $(NEWLIB) FORCE
	@deb=$$(tools/fetch-deb.sh gcc-12-source $(GCC_SOURCE_VERSION) $(GCC_SOURCE_SHA256) $(DOWNLOADS)) && \
	  sdk/build-softfp.sh "$$deb" $(GCC_SOURCE_SHA256) $(B)/softfp $(PREFIX) $(JOBS)

$(LIBART_LIB): $(NEWLIB) sdk/build-libart.sh FORCE
	@tree=$$($(LIBART_TREE_CMD)) && sdk/build-libart.sh "$$tree" $(B)/libart-build-$(LIBART) $(LIBART_ROOT) $(PREFIX) $(JOBS)

$(OBJ)/%.o: %.cpp sdk/target-flags.sh sdk/console.mk cmake/program.mk | $(LIBART_LIB)
	@mkdir -p $(@D)
	@echo "  CXX $<"
	@$(CXX) $(CXXFLAGS) -MMD -MP -c $< -o $@

$(OBJ)/%.o: %.c sdk/target-flags.sh sdk/console.mk cmake/program.mk | $(NEWLIB)
	@mkdir -p $(@D)
	@echo "  CC $<"
	@$(CC) $(CFLAGS) -MMD -MP -c $< -o $@

$(OBJ)/imports.S: sdk/imports.list sdk/tools/gen-imports.sh
	@mkdir -p $(@D)
	@sdk/tools/gen-imports.sh $< $(IMPORT_CHOICES) > $@.part && mv $@.part $@

$(OBJ)/imports.o: $(OBJ)/imports.S sdk/target-flags.sh
	@echo "  AS imports (sdk/imports.list)"
	@$(CC) $(TARGET_FLAGS) -c $< -o $@

# The module, refused when its code holds an instruction the CPU lacks.
$(OUT)/gradientdemo.elf: $(OBJS) $(LIBART_LIB) $(SOFTFP) $(LINK_SCRIPTS) sdk/tools/check-isa.sh sdk/console.mk
	@mkdir -p $(@D)
	@echo "  LD $@"
	@$(CXX) $(LDFLAGS) -Wl,-Map,$@.map $(OBJS) $(LIBS) -o $@.part
	@sdk/tools/check-isa.sh $@.part
	@mv $@.part $@

$(OUT)/heap-%.elf: $(OBJS) $(LIBART_LIB) $(SOFTFP) $(LINK_SCRIPTS) sdk/console.mk
	@echo "  LD $@"
	@$(CXX) $(LDFLAGS) -Wl,--defsym=HEAP_SIZE=$* $(OBJS) $(LIBS) -o $@.part
	@mv $@.part $@

$(B)/host/pack-pbp: sdk/tools/pack-pbp.cpp
	@mkdir -p $(@D)
	@echo "  HOSTCXX $<"
	@g++ -std=c++20 -O2 $(WARNINGS) $< -o $@

# The game menu's icon: the console's picture after ICON_FRAMES frames,
# drawn on the host by the program's renderer with Debian's libart.
ICON_FRAMES := 60
ICON_SRCS := sdk/tools/icon0.cpp $(GD_RENDER_SOURCES)
$(B)/host/icon0: $(ICON_SRCS) render/frame.h render/tables.h
	@mkdir -p $(@D)
	@echo "  HOSTCXX $@"
	@g++ -std=c++20 -O2 $(WARNINGS) -I. $$(pkg-config --cflags libart-2.0) $(ICON_SRCS) -Wl,--wrap=rand \
	  $$(pkg-config --libs libart-2.0) -lm -o $@

# The icon says which clock the package sets, when it sets one.
$(OUT)/ICON0.PNG: $(B)/host/icon0 sdk/console.mk
	@mkdir -p $(@D)
	@echo "  ICON $@"
	@$< $(if $(ICON_LABEL),--label '$(ICON_LABEL)') $(ICON_FRAMES) $@

$(OUT)/EBOOT.PBP: $(OUT)/gradientdemo.elf $(B)/host/pack-pbp $(OUT)/ICON0.PNG sdk/console.mk CMakeLists.txt
	@echo "  PBP $@"
	@$(B)/host/pack-pbp --icon $(OUT)/ICON0.PNG --disc-id $(DISC_ID) --disc-version $(DISC_VERSION) \
	  '$(TITLE)' $< $@

# The memory stick's folder: the package, a short text of what it is, how
# to install and quit it, its version and licences, and the licences' texts.
# A folder of another name, left by an older build, goes.
GAME := $(OUT)/PSP/GAME/$(FOLDER)
$(GAME)/EBOOT.PBP: $(OUT)/EBOOT.PBP
	@mkdir -p $(@D)
	@find $(OUT)/PSP/GAME -mindepth 1 -maxdepth 1 ! -name $(FOLDER) -exec rm -rf {} +
	@cp $< $@.part && mv $@.part $@

# The text's lines marked [222] or [333] are for that clock's package only;
# its paragraphs are filled again to 76 columns.
$(GAME)/README.TXT: sdk/package-readme.txt sdk/console.mk CMakeLists.txt
	@mkdir -p $(@D)
	@sed -e '/^\[$(CLOCK)\]/s/^\[$(CLOCK)\]//; /^\[[0-9]*\]/d' \
	  -e 's|@TITLE@|$(TITLE)|g; s|@VERSION@|$(VERSION)|g; s|@FOLDER@|$(FOLDER)|g' $< | fmt -w 76 >$@.part
	@mv $@.part $@

$(GAME)/LICENSES.TXT: LICENSE $(LIBART_LIB) $(NEWLIB) sdk/console.mk
	@mkdir -p $(@D)
	@{ echo "GRADIENTDEMO's own code: the MIT licence"; echo; cat LICENSE; echo; \
	  echo "libart 2.3.21, with the project's patches: the GNU Library General Public License, version 2"; \
	  echo "or (at your option) any later version"; echo; cat $(LIBART_ROOT)/COPYING; echo; \
	  echo "newlib 3.3.0: the licences of its COPYING.NEWLIB"; echo; cat $(PREFIX)/COPYING.NEWLIB; } >$@.part
	@mv $@.part $@

$(OUT)/$(ZIP): $(GAME)/EBOOT.PBP $(GAME)/README.TXT $(GAME)/LICENSES.TXT
	@echo "  ZIP $@"
	@rm -f $@.part && cd $(OUT) && zip -q -X $(@F).part PSP/ PSP/GAME/ PSP/GAME/$(FOLDER)/ \
	  $(addprefix PSP/GAME/$(FOLDER)/,EBOOT.PBP README.TXT LICENSES.TXT) && mv $(@F).part $(@F)

# The console emulator, for the tests and benchmarks.
ifeq ($(wildcard $(EMULATOR)),)
emulator:
	@echo "console.mk: the console emulator is not at \"$(EMULATOR)\": set EMULATOR=PATH/psp-emu.tar.xz" >&2
	@exit 1
else
emulator: $(B)/psp-emu/run
	@:
endif

$(B)/psp-emu/run: $(EMULATOR)
	@echo "  installing the console emulator into $(B)/psp-emu"
	@rm -rf $(B)/psp-emu && mkdir -p $(B)
	@tar -xJf $< -C $(B)
	@touch $@

-include $(OBJS:.o=.d)
