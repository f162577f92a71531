// The exit callback thread: it registers the exit callback and sleeps with
// callbacks enabled, so the system can end the program when the user quits.
#include "console/callbacks.h"

#include "console/psp.h"

int exit_callback(int arg1, int arg2, void *common) {
    (void)arg1;
    (void)arg2;
    (void)common;
    sceKernelExitGame();
    return 0;
}

int CallbackThread(unsigned int args, void *argp) {
    (void)args;
    (void)argp;
    int cbid = sceKernelCreateCallback("Exit Callback", exit_callback, nullptr);
    sceKernelRegisterExitCallback(cbid);
    sceKernelSleepThreadCB();
    return 0;
}

int SetupCallbacks() {
    int thid = sceKernelCreateThread("update_thread", CallbackThread, 0x11, 0xFA0, 0, nullptr);
    if (thid >= 0)
        sceKernelStartThread(thid, 0, nullptr);
    return thid;
}
