# The console's code generation, shared by every target build (sourced).
# The CPU is a 32-bit R4000-class core: MIPS II, no 64-bit instructions, an
# FPU for single precision only; code at fixed addresses, no small-data
# section. Division by zero is not checked with trap instructions, which the
# emulator cannot run (sdk/tools/check-isa.sh refuses them).
TARGET_FLAGS="-march=mips2 -msingle-float -mfp32 -mno-abicalls -fno-pic -G0 -EL -mno-check-zero-division"
TARGET_SECTIONS="-ffunction-sections -fdata-sections"
# Only the cross compiler's own headers; the host's C library stays out.
TARGET_NOSTDINC="-nostdinc -isystem $(mipsel-linux-gnu-gcc -print-file-name=include)"
