// The console system calls that the program and the console build's
// start-up make, declared with plain types, once for C++ (console/, the
// desktop stand-in) and C (sdk/).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Thread manager.
typedef int (*ThreadEntry)(unsigned int arglen, void *argp);
typedef int (*CallbackFunction)(int arg1, int arg2, void *common);

int sceKernelCreateThread(const char *name, ThreadEntry entry, int initPriority,
                          int stackSize, unsigned int attr, void *option);
int sceKernelStartThread(int thid, unsigned int arglen, void *argp);
int sceKernelCreateCallback(const char *name, CallbackFunction func, void *arg);
int sceKernelRegisterExitCallback(int cbid);
int sceKernelSleepThreadCB(void);

// Program control.
void sceKernelExitGame(void) __attribute__((noreturn));

// Graphics engine and display.
void *sceGeEdramGetAddr(void);
int sceDisplaySetMode(int mode, int width, int height);
int sceDisplaySetFrameBuf(void *topaddr, int bufferwidth, int pixelformat, int sync);
int sceDisplayWaitVblankStart(void);

// Made only by the console build's start-up (sdk/startup.c): the loader's
// thread ends itself once the main thread runs, and a module built for
// another clock sets it there (PLL, CPU and bus in MHz).
int sceKernelExitDeleteThread(int status);
int scePowerSetClockFrequency(int pllfreq, int cpufreq, int busfreq);

// Module information record, read by the system when it loads the program.
typedef struct SceModuleInfo {
    uint16_t attribute;
    uint8_t version[2];
    char name[27];
    char terminal;
    uint32_t gp_value;
    uint32_t ent_top;
    uint32_t ent_end;
    uint32_t stub_top;
    uint32_t stub_end;
} SceModuleInfo;
#ifdef __cplusplus
static_assert(sizeof(SceModuleInfo) == 52, "module information record is 52 bytes");
#else
_Static_assert(sizeof(SceModuleInfo) == 52, "module information record is 52 bytes");
#endif

extern const SceModuleInfo module_info;

// Attribute word of the main thread, read by the start-up code.
extern unsigned int sce_newlib_attribute;

#ifdef __cplusplus
}
#endif
