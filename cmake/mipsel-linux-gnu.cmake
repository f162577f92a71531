# Cross build for 32-bit little-endian MIPS with Debian's cross compilers.
# The target's programs run under user-mode emulation; "-L /" takes the
# loader and the C library from the multiarch libc6:mipsel, the same ones
# as the target's libstdc++6 and libart. (The cross toolchain's own older
# C library, mixed with those, crashes every thread start.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)

find_program(GD_QEMU_MIPSEL qemu-mipsel REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GD_QEMU_MIPSEL} -L /)
# The end-to-end tests start the program through the same emulator.
set(GD_TEST_EMULATOR "${GD_QEMU_MIPSEL} -L /")
