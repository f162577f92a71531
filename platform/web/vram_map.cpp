// Video memory in the browser: the page's memory is one linear range from
// address 0, grown as the program needs it, and the program draws at the
// console's addresses themselves, so the range is grown past the uncached
// view (0x44000000 to 0x441fffff) once at start, and the heap's break moved
// past it. The memory the break passes over is never handed out: the two
// views lie in it, zero-filled as new memory is.
//
// Memory cannot be mapped twice here, so the two views are two copies: what
// is written through one is not seen through the other, as if the cache
// were never written back. The program draws and shows through the
// uncached view only.
#include <unistd.h>

#include <cstdio>

#include "platform/model/vram.h"

namespace psp {

bool vram_map(std::string &error) {
    static bool mapped = false;
    if (mapped)
        return true;
    char line[160];
    uintptr_t brk = (uintptr_t)sbrk(0);
    if (brk > kVramBase) {
        snprintf(line, sizeof line, "cannot map video memory at 0x%08x-0x%08x: the range is already in use", kVramBase,
                 kVramBase + kVramSize - 1);
        error = line;
        return false;
    }
    if (sbrk((intptr_t)(kVramUncached + kVramSize - brk)) == (void *)-1) {
        snprintf(line, sizeof line,
                 "cannot map video memory at 0x%08x-0x%08x: the browser gives the page no memory that far",
                 kVramUncached, kVramUncached + kVramSize - 1);
        error = line;
        return false;
    }
    mapped = true;
    return true;
}

}  // namespace psp
