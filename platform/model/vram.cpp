/*
 * Checks ranges against both views of video memory and gives the program its base address.
 */
#include "platform/model/vram.h"

#include "console/psp.h"
#include "platform/model/trace.h"

namespace psp {

// Subtracting avoids overflow in addr + size: at offset 0x1FFFF0, 0x10 bytes fit.
bool vram_contains(uintptr_t addr, uintptr_t size) {
    for (uintptr_t base : {(uintptr_t)kVramBase, (uintptr_t)kVramUncached})
        if (addr >= base && size <= kVramSize && addr - base <= kVramSize - size)
            return true;
    return false;
}

}  // namespace psp

extern "C" void *sceGeEdramGetAddr(void) {
    void *addr = (void *)(uintptr_t)psp::kVramBase;
    psp::trace_call("sceGeEdramGetAddr", addr);
    return addr;
}
