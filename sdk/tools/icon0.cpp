// Makes the game menu's icon, ICON0.PNG: the console's picture after some
// frames, shrunk from the screen's 480 x 272 to the icon's 144 x 80.
//
// The host draws the frames with the program's own renderer (render/) into
// a frame buffer at the console's address, from the console's rand
// sequence (newlib's, the module's C library), so the icon is what the
// console shows, made without the console or its emulator.
// Usage: icon0 FRAMES OUT.png
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "render/frame.h"

// The renderer's rand() calls, linked with --wrap=rand: newlib's generator,
// a 64-bit linear congruential one seeded with 1.
extern "C" int __wrap_rand() {
    static uint64_t state = 1;
    state = state * 6364136223846793005ULL + 1;
    return (int)((state >> 32) & 0x7fffffff);
}

uint32_t g_vram_base;

namespace {

constexpr uint32_t kFrameBuffer = 0x44000000;  // the uncached view of video memory
constexpr size_t kVideoMemory = 2 << 20;
constexpr int kScreenWidth = 480, kScreenHeight = 272;
constexpr int kIconWidth = 144, kIconHeight = 80;

}  // namespace

int main(int argc, char **argv) {
    char *end = nullptr;
    long frames = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *argv[1] == '\0' || *end != '\0' || frames < 1 || frames > 100000) {
        std::fprintf(stderr, "usage: icon0 FRAMES OUT.png (FRAMES from 1 to 100000)\n");
        return 2;
    }
    void *want = (void *)(uintptr_t)kFrameBuffer;
    void *got = mmap(want, kVideoMemory, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                     -1, 0);
    if (got != want) {
        std::fprintf(stderr, "icon0: cannot map a frame buffer at 0x%08x: %s\n", kFrameBuffer,
                     std::strerror(got == MAP_FAILED ? errno : EEXIST));
        return 1;
    }
    g_vram_base = kFrameBuffer;
    for (long i = 0; i < frames; i++)
        testLibart();

    // Each icon pixel is the rounded mean of the screen pixels it covers:
    // 3 or 4 columns by 3 or 4 rows.
    const auto *vram = (const uint8_t *)got;
    std::vector<uint8_t> icon;
    for (int y = 0; y < kIconHeight; y++) {
        int y0 = y * kScreenHeight / kIconHeight, y1 = (y + 1) * kScreenHeight / kIconHeight;
        for (int x = 0; x < kIconWidth; x++) {
            int x0 = x * kScreenWidth / kIconWidth, x1 = (x + 1) * kScreenWidth / kIconWidth;
            int n = (x1 - x0) * (y1 - y0);
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int sy = y0; sy < y1; sy++)
                    for (int sx = x0; sx < x1; sx++)
                        sum += vram[sy * 2048 + sx * 4 + c];
                icon.push_back((uint8_t)((sum + n / 2) / n));
            }
        }
    }
    std::string part = std::string(argv[2]) + ".part";
    if (!stbi_write_png(part.c_str(), kIconWidth, kIconHeight, 3, icon.data(), kIconWidth * 3) ||
        std::rename(part.c_str(), argv[2]) != 0) {
        std::remove(part.c_str());
        std::fprintf(stderr, "icon0: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
