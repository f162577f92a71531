# The console's cost model (make bench-console): the module's own objects
# run under qemu-mipsel by a start-up of our own, with a TCG plugin of ours
# that counts what the console's CPU would do. Run from the top of the tree:
#   make -f bench/costmodel/costmodel.mk B=build-console
# It builds, into $(B)/costmodel/: harness.elf (every object of the module
# gradientdemo.elf, linked the same way, and harness.c), model.so (the
# plugin, against qemu's plugin header from Debian's qemu source package,
# tools/qemu-plugin-source.sh), same-picture (compares the harness's
# frame buffer with the emulator's picture) and layout (orders the hot
# functions of the link, bench/costmodel/hot-order.sh).
include sdk/console.mk
.DEFAULT_GOAL := costmodel
CM := $(B)/costmodel

.PHONY: costmodel
costmodel: $(CM)/harness.elf $(CM)/model.so $(CM)/same-picture $(CM)/layout

$(CM)/harness.o: bench/costmodel/harness.c sdk/target-flags.sh bench/costmodel/costmodel.mk | $(NEWLIB)
	@mkdir -p $(@D)
	@echo "  CC $<"
	@$(CC) $(CFLAGS) -c $< -o $@

# The module's own link with the harness beside it: its entry is the
# harness's, and the module's entry stays a root of --gc-sections, so that
# the same code is kept; it must be at the module's addresses. The
# harness's segment adds a program header, so it goes without the build
# ID's note (and its header), and the first code section starts where the
# module's does.
$(CM)/harness.elf: $(OBJS) $(CM)/harness.o $(LIBART_LIB) $(SOFTFP) $(LINK_SCRIPTS) bench/costmodel/harness.ld \
  bench/costmodel/same-layout.sh $(OUT)/gradientdemo.elf
	@echo "  LD $@"
	@first=$$(mipsel-linux-gnu-readelf -SW $(OUT)/gradientdemo.elf | sed -n 's/^ *\[ *[0-9]*\] //p' \
	  | awk '$$2 == "PROGBITS" && $$7 ~ /X/ { print "--section-start=" $$1 "=0x" $$3; exit }') && \
	  $(CXX) $(LDFLAGS) -Wl,-T,bench/costmodel/harness.ld -Wl,-e,harness_start -Wl,-u,_start \
	  -Wl,--build-id=none -Wl,$$first $(OBJS) $(CM)/harness.o $(LIBS) -o $@.part
	@bench/costmodel/same-layout.sh $(OUT)/gradientdemo.elf $@.part
	@mv $@.part $@

$(CM)/model.so: bench/costmodel/model.cpp bench/costmodel/cache.h tools/qemu-plugin-source.sh FORCE
	@mkdir -p $(@D)
	@api=$$(tools/qemu-plugin-source.sh $(DOWNLOADS)) && \
	  if [ ! -f $@ ] || [ $@ -ot $< ] || [ $@ -ot bench/costmodel/cache.h ] || [ $@ -ot "$$api/.source-key" ]; then \
	    echo "  HOSTCXX $@"; \
	    g++ -std=c++20 -O2 $(WARNINGS) -shared -fPIC -fvisibility=hidden -I. -isystem "$$api/include/qemu" $< -o $@.part && \
	    mv $@.part $@; \
	  fi

# The order of the link's hot functions for the instruction cache, from a
# trace of the plugin (bench/costmodel/hot-order.sh).
$(CM)/layout: bench/costmodel/layout.cpp bench/costmodel/cache.h
	@mkdir -p $(@D)
	@echo "  HOSTCXX $@"
	@g++ -std=c++20 -O2 $(WARNINGS) -I. -pthread $< -o $@

$(CM)/same-picture: bench/costmodel/same_picture.cpp
	@mkdir -p $(@D)
	@echo "  HOSTCXX $@"
	@g++ -std=c++20 -O2 $(WARNINGS) $$(pkg-config --cflags stb) $< -o $@
