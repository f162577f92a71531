// The console system calls this program makes, declared with plain types.
#pragma once

#include <stdint.h>

extern "C" {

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
[[noreturn]] void sceKernelExitGame(void);

// Graphics engine and display.
void *sceGeEdramGetAddr(void);
int sceDisplaySetMode(int mode, int width, int height);
int sceDisplaySetFrameBuf(void *topaddr, int bufferwidth, int pixelformat, int sync);
int sceDisplayWaitVblankStart(void);

// Module information record, read by the system when it loads the program.
struct SceModuleInfo {
    uint16_t attribute;
    uint8_t version[2];
    char name[27];
    char terminal;
    uint32_t gp_value;
    uint32_t ent_top;
    uint32_t ent_end;
    uint32_t stub_top;
    uint32_t stub_end;
};
static_assert(sizeof(SceModuleInfo) == 52, "module information record is 52 bytes");

extern const SceModuleInfo module_info;

// Attribute word of the main thread, read by the start-up code.
extern unsigned int sce_newlib_attribute;

}
