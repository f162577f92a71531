# The console module: the program's own sources (render/, console/) with
# this SDK layer, newlib, soft-float doubles and libart, all built from
# Debian's packages. Run from the top of the tree:
#   make -f sdk/console.mk B=build-console [LIBART=patched|pristine] [CPU_MHZ=333]
# LIBART=pristine links Debian's libart without our patch series, into
# $(B)/pristine/, to compare against. CPU_MHZ=333 links a module whose
# start-up sets the CPU's clock to 333 MHz (the bus to 166) before main,
# into $(B)-333mhz/; without it the module runs at the system's 222 MHz.
B ?= build-console
JOBS ?= $(shell nproc)
LIBART ?= patched
CPU_MHZ ?=

NEWLIB_VERSION := 3.3.0-1.3+deb12u1
LIBART_VERSION := 2.3.21-4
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
LIBART_TREE_CMD := tools/libart-source.sh $(B)
else ifeq ($(LIBART),pristine)
OUT := $(B)/pristine
LIBART_TREE_CMD := tools/fetch-source.sh libart-lgpl $(LIBART_VERSION) $(B)/sources
else
$(error LIBART is patched or pristine)
endif
LIBART_ROOT := $(B)/libart-root-$(LIBART)
OBJ := $(B)/obj-$(LIBART)
IMPORT_CHOICES :=

ifeq ($(CPU_MHZ),333)
OUT := $(B)-333mhz$(patsubst $(B)%,%,$(OUT))
OBJ := $(OUT)/obj-$(LIBART)
CLOCK_FLAGS := -DGD_CPU_MHZ=333
IMPORT_CHOICES := clock
else ifneq ($(filter-out 222,$(CPU_MHZ)),)
$(error CPU_MHZ is 333, or 222 (the default: the system's clock, not set))
endif
LIBART_LIB := $(LIBART_ROOT)/lib/libart_lgpl_2.a

WARNINGS := -Wall -Wextra -Werror
INCLUDES := $(TARGET_NOSTDINC) -isystem $(PREFIX)/include -isystem $(LIBART_ROOT)/include/libart-2.0 -I.
CXXFLAGS := -O2 $(TARGET_FLAGS) $(WARNINGS) -std=c++20 -nostdinc++ -isystem sdk/include \
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit $(INCLUDES)
CFLAGS := -O2 $(TARGET_FLAGS) $(WARNINGS) -std=c11 $(CLOCK_FLAGS) $(INCLUDES)
# ld's default script, with the record's sections and the heap inserted, at
# the console's load address for plain executables; with pages of 4 KiB the
# first segment starts right there.
LINK_SCRIPTS := console/module_sections.ld sdk/heap.ld
LDFLAGS := $(TARGET_FLAGS) -nostdlib -static -Wl,-Ttext-segment=0x08804000 -Wl,-z,max-page-size=0x1000 -Wl,-e,_start \
  -Wl,--gc-sections -Wl,-T,console/module_sections.ld -Wl,-T,sdk/heap.ld
LIBS := -L$(PREFIX)/lib -L$(LIBART_ROOT)/lib -Wl,--start-group -lart_lgpl_2 -lm -lc -lgcc-sf -Wl,--end-group

PROGRAM_SRCS := render/frame.cpp render/tables.cpp console/main.cpp console/callbacks.cpp console/module_info.cpp
SDK_SRCS := sdk/startup.c sdk/syscalls.c sdk/heap.c
OBJS := $(PROGRAM_SRCS:%.cpp=$(OBJ)/%.o) $(SDK_SRCS:%.c=$(OBJ)/%.o) $(OBJ)/imports.o

# The emulator's tarball, from the shared folder beside the checkout, or
# beside the main checkout when this is one of its git worktrees.
EMULATOR ?= $(firstword $(wildcard ../shared/emulator/psp-emu.tar.xz \
  $(shell git rev-parse --path-format=absolute --git-common-dir 2>/dev/null)/../../shared/emulator/psp-emu.tar.xz) \
  ../shared/emulator/psp-emu.tar.xz)
ifeq ($(wildcard $(EMULATOR)),)
$(error the console emulator is not at $(EMULATOR): set EMULATOR=PATH/psp-emu.tar.xz)
endif

.PHONY: all FORCE
all: $(OUT)/gradientdemo.elf $(OUT)/EBOOT.PBP $(B)/psp-emu/run

# Sources, cached in $(B)/sources: a rebuild fetches nothing.
$(B)/sources/newlib-3.3.0/.fetched-$(NEWLIB_VERSION):
	@tools/fetch-source.sh newlib $(NEWLIB_VERSION) $(B)/sources >/dev/null

$(B)/sources/gcc-12-source_$(GCC_SOURCE_VERSION)_all.deb:
	@tools/fetch-deb.sh gcc-12-source $(GCC_SOURCE_VERSION) $(GCC_SOURCE_SHA256) $(B)/sources >/dev/null

$(NEWLIB): $(B)/sources/newlib-3.3.0/.fetched-$(NEWLIB_VERSION) sdk/build-newlib.sh sdk/target-flags.sh
	@echo "  building newlib (about 30 s on 15 cores)"
	@sdk/build-newlib.sh $(B)/sources/newlib-3.3.0 $(B)/newlib $(B)/sysroot $(JOBS)

$(SOFTFP): $(B)/sources/gcc-12-source_$(GCC_SOURCE_VERSION)_all.deb sdk/build-softfp.sh sdk/softdouble.c sdk/target-flags.sh $(NEWLIB)
	@echo "  building libgcc-sf"
	@sdk/build-softfp.sh $< $(B)/softfp $(PREFIX) $(JOBS)

# The libart tree is prepared anew when the patch series changes; the
# library is rebuilt (and so touched) only when its tree changed.
$(LIBART_LIB): $(NEWLIB) sdk/build-libart.sh FORCE
	@tree=$$($(LIBART_TREE_CMD)) && sdk/build-libart.sh "$$tree" $(B)/libart-build-$(LIBART) $(LIBART_ROOT) $(PREFIX) $(JOBS)

$(OBJ)/%.o: %.cpp sdk/target-flags.sh sdk/console.mk | $(LIBART_LIB)
	@mkdir -p $(@D)
	@echo "  CXX $<"
	@$(CXX) $(CXXFLAGS) -MMD -MP -c $< -o $@

$(OBJ)/%.o: %.c sdk/target-flags.sh sdk/console.mk | $(NEWLIB)
	@mkdir -p $(@D)
	@echo "  CC $<"
	@$(CC) $(CFLAGS) -MMD -MP -c $< -o $@

$(OBJ)/imports.S: sdk/imports.list sdk/gen-imports.sh
	@mkdir -p $(@D)
	@sdk/gen-imports.sh $< $(IMPORT_CHOICES) > $@.part && mv $@.part $@

$(OBJ)/imports.o: $(OBJ)/imports.S sdk/target-flags.sh
	@echo "  AS imports (sdk/imports.list)"
	@$(CC) $(TARGET_FLAGS) -c $< -o $@

# The module, refused when its code holds an instruction the CPU lacks.
$(OUT)/gradientdemo.elf: $(OBJS) $(LIBART_LIB) $(SOFTFP) $(LINK_SCRIPTS) sdk/check-isa.sh sdk/console.mk
	@mkdir -p $(@D)
	@echo "  LD $@"
	@$(CXX) $(LDFLAGS) -Wl,-Map,$@.map $(OBJS) $(LIBS) -o $@.part
	@sdk/check-isa.sh $@.part
	@mv $@.part $@

$(B)/host/pack-pbp: sdk/pack-pbp.cpp
	@mkdir -p $(@D)
	@echo "  HOSTCXX $<"
	@g++ -std=c++20 -O2 $(WARNINGS) $< -o $@

$(OUT)/EBOOT.PBP: $(OUT)/gradientdemo.elf $(B)/host/pack-pbp
	@echo "  PBP $@"
	@$(B)/host/pack-pbp GRADIENTDEMO $< $@

# The console emulator, for the tests and benchmarks.
$(B)/psp-emu/run: $(EMULATOR)
	@echo "  installing the console emulator into $(B)/psp-emu"
	@rm -rf $(B)/psp-emu && mkdir -p $(B)
	@tar -xJf $< -C $(B)
	@touch $@

-include $(OBJS:.o=.d)
