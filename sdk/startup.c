/* Start-up of the console module. The loader runs the ELF entry on its
   thread "root" with $gp set from the module information record and the
   module's path as argument; the program runs on a main thread of its own,
   created with the program's attribute word. A module built with
   GD_CPU_MHZ sets the CPU's clock there first, the bus at half of it; the
   program itself asks for no clock, and runs at the system's default. */
#include <stddef.h>

#include "console/psp.h"

int main(void);
void _start(unsigned int arglen, void *argp);

/* Static constructors, as the linker's default script collects them. */
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);

enum { kMainPriority = 0x20, kMainStackSize = 256 * 1024 };

static int user_main(unsigned int arglen, void *argp) {
    (void)arglen;
    (void)argp;
#ifdef GD_CPU_MHZ
    /* A refused clock leaves the default one: the program runs either way. */
    scePowerSetClockFrequency(GD_CPU_MHZ, GD_CPU_MHZ, GD_CPU_MHZ / 2);
#endif
    for (void (**f)(void) = __init_array_start; f < __init_array_end; f++)
        (*f)();
    main();
    sceKernelExitGame();
}

void _start(unsigned int arglen, void *argp) {
    int thid = sceKernelCreateThread("user_main", user_main, kMainPriority, kMainStackSize,
                                     sce_newlib_attribute, NULL);
    /* Without its main thread the program cannot run: back to the system. */
    if (thid < 0 || sceKernelStartThread(thid, arglen, argp) < 0)
        sceKernelExitGame();
    sceKernelExitDeleteThread(0);
}
