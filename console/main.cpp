// GRADIENTDEMO: a random gradient-filled star every display frame.
#include <stdint.h>

#include "console/callbacks.h"
#include "console/psp.h"
#include "render/frame.h"

uint32_t g_vram_base;

int main() {
    SetupCallbacks();

    // Video memory through its uncached view: writes reach the display directly.
    g_vram_base = (uint32_t)(uintptr_t)sceGeEdramGetAddr() | 0x40000000;
    sceDisplaySetMode(0, 512, 272);
    sceDisplaySetFrameBuf((void *)(uintptr_t)g_vram_base, 512, 3, 1);

    for (;;) {
        testLibart();
        sceDisplayWaitVblankStart();
    }
}
