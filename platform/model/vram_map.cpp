// Video memory on the desktop: one memory file mapped at both views' fixed
// addresses. (The browser, which cannot map memory twice, has its own.)
#include "platform/model/vram.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace psp {

namespace {

std::mutex g_mutex;
bool g_mapped = false;

bool map_view(int fd, uint32_t addr, std::string &error) {
    void *want = (void *)(uintptr_t)addr;
    void *got = mmap(want, kVramSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
    if (got == want)
        return true;
    // Where the flag is not understood it is only a hint: the mapping may
    // have landed elsewhere, because the range is taken.
    const char *why = got == MAP_FAILED ? strerror(errno) : "the range is already in use";
    if (got != MAP_FAILED)
        munmap(got, kVramSize);
    char buf[160];
    snprintf(buf, sizeof buf, "cannot map video memory at 0x%08x-0x%08x: %s", addr, addr + kVramSize - 1, why);
    error = buf;
    return false;
}

}  // namespace

bool vram_map(std::string &error) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_mapped)
        return true;
    int fd = memfd_create("psp-vram", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, kVramSize) != 0) {
        error = std::string("cannot create video memory: ") + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    bool ok = map_view(fd, kVramBase, error);
    if (ok && !map_view(fd, kVramUncached, error)) {
        munmap((void *)(uintptr_t)kVramBase, kVramSize);
        ok = false;
    }
    close(fd);
    g_mapped = ok;
    return ok;
}

}  // namespace psp
