/* The cost model's start-up: runs the console module's own code under
   qemu-mipsel, a Linux process, in place of the console's system software.
   It is linked with every object of the module (gradientdemo.elf) in the
   same order, and its own code, which holds no data, sits after the
   module's read-only sections (bench/costmodel/harness.ld), so the
   module's code and data keep their addresses to the byte. It draws
   FRAMES frames with the program's renderer into a frame buffer at the
   uncached view of video memory, 0x44000000, as main has it, marking each
   frame's end with a getpid system call that the model's plugin takes for
   the frame's end, then writes the frame buffer's 272 shown rows (512
   pixels of 4 bytes each) to standard output and exits. The stack is the
   one Linux gives.
   Usage: qemu-mipsel [-plugin ...] harness.elf FRAMES */

#define HARNESS_TEXT __attribute__((section(".harness_text"), noinline))

/* The module's own: the frame buffer's address, which main sets, and the
   frame renderer. */
extern unsigned int g_vram_base;
void _Z10testLibartv(void); /* testLibart() */

/* Static constructors, as the module's start-up runs them. */
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);

/* The frame buffer at the module's address of video memory's uncached
   view: the 512 x 512 pixels of 4 bytes that a frame renders into. */
enum { kVram = 0x44000000, kRowBytes = 512 * 4, kRows = 512, kShownRows = 272 };

/* Linux o32 system calls: the number in $v0, arguments 1 to 4 in $a0-$a3,
   5 and 6 at 16($sp) and 20($sp); $a3 is set on an error, with the error
   number in $v0. */
enum { kSysExit = 4001, kSysWrite = 4004, kSysGetpid = 4020, kSysMmap = 4090, kSysExitGroup = 4246 };
enum { kProtReadWrite = 3, kMapPrivate = 0x2, kMapAnonymous = 0x800 };

HARNESS_TEXT static long linux_syscall(long number, long arg0, long arg1, long arg2, long arg3, long arg4,
                                       long arg5) {
    register long v0 __asm__("$2") = number;
    register long a0 __asm__("$4") = arg0;
    register long a1 __asm__("$5") = arg1;
    register long a2 __asm__("$6") = arg2;
    register long a3 __asm__("$7") = arg3;
    __asm__ volatile("addiu $sp, $sp, -32\n\t"
                     "sw %6, 16($sp)\n\t"
                     "sw %7, 20($sp)\n\t"
                     "syscall\n\t"
                     "addiu $sp, $sp, 32"
                     : "+r"(v0), "+r"(a3)
                     : "r"(a0), "r"(a1), "r"(a2), "r"(a3), "r"(arg4), "r"(arg5)
                     : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25", "hi",
                       "lo", "memory");
    return a3 != 0 ? -v0 : v0;
}

HARNESS_TEXT static void harness_exit(int status) {
    linux_syscall(kSysExitGroup, status, 0, 0, 0, 0, 0);
    for (;;)
        linux_syscall(kSysExit, status, 0, 0, 0, 0, 0);
}

HARNESS_TEXT static int write_all(const unsigned char *p, unsigned long n) {
    while (n > 0) {
        long done = linux_syscall(kSysWrite, 1, (long)p, (long)n, 0, 0, 0);
        if (done <= 0)
            return -1;
        p += done;
        n -= (unsigned long)done;
    }
    return 0;
}

/* FRAMES, a decimal number from 1 to 100000; 0 for anything else. */
HARNESS_TEXT static int frame_count(const char *s) {
    int n = 0;
    if (s == 0 || *s == 0)
        return 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9' || n > 100000 / 10)
            return 0;
        n = n * 10 + (*s - '0');
    }
    return n <= 100000 ? n : 0;
}

HARNESS_TEXT void harness_main(int argc, char **argv) {
    int frames = argc == 2 ? frame_count(argv[1]) : 0;
    if (frames == 0)
        harness_exit(2);
    /* Zeroed memory at the frame buffer's address, as video memory starts. */
    long vram = linux_syscall(kSysMmap, kVram, (long)kRows * kRowBytes, kProtReadWrite,
                              kMapPrivate | kMapAnonymous, -1, 0);
    if (vram != kVram)
        harness_exit(3);
    for (void (**f)(void) = __init_array_start; f < __init_array_end; f++)
        (*f)();
    g_vram_base = kVram;
    for (int i = 0; i < frames; i++) {
        _Z10testLibartv();
        linux_syscall(kSysGetpid, 0, 0, 0, 0, 0, 0);
    }
    harness_exit(write_all((const unsigned char *)vram, (unsigned long)kShownRows * kRowBytes) == 0 ? 0 : 1);
}

/* The entry: Linux hands over argc at 0($sp) and argv above it; $gp is the
   module's. */
__asm__("  .section .harness_text,\"ax\",@progbits\n"
        "  .globl harness_start\n"
        "  .ent harness_start\n"
        "harness_start:\n"
        "  .set noreorder\n"
        "  lw $4, 0($sp)\n"
        "  addiu $5, $sp, 4\n"
        "  la $gp, _gp\n"
        "  jal harness_main\n"
        "  addiu $sp, $sp, -16\n"
        "  .set reorder\n"
        "  .end harness_start\n"
        "  .previous\n");
