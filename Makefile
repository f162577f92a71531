# A thin front over CMake. Every target first installs what is missing.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
MIPS_BUILD := build-mips

.PHONY: all deps run test test-native test-asan test-tsan test-mips bench clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/deps.sh host window

run: all
	./$(BUILD)/gradientdemo

# The whole suite: the optimized build, AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer, and the MIPS target under qemu.
test: test-native test-asan test-tsan test-mips

test-native: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGD_SANITIZE=address,undefined -DGD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGD_SANITIZE=thread -DGD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

# The 32-bit little-endian MIPS target, cross-built and run under qemu-mipsel;
# its screenshots are compared with the native build's program.
test-mips: all
	@tools/deps.sh mips
	@tools/target-sysroot.sh $(MIPS_BUILD)
	cmake -S . -B $(MIPS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mipsel-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGD_WINDOW=OFF -DGD_BENCH=OFF \
	  -DGD_NATIVE_PROGRAM=$(CURDIR)/$(BUILD)/gradientdemo
	cmake --build $(MIPS_BUILD) -j $(JOBS)
	ctest --test-dir $(MIPS_BUILD) --output-on-failure -j $(JOBS)

bench: all
	./$(BUILD)/bench/gradientdemo_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(MIPS_BUILD)
