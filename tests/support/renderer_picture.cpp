/*
 * Makes reference pictures by running testLibart in this process, and checks decoded PNGs against
 * them. The drawing goes wherever the global g_vram_base points, so renderer_picture maps, points
 * and clears that memory before its first frame.
 */
#include "tests/support/renderer_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/model/vram.h"
#include "render/frame.h"

// The program defines it in its entry; the oracle points it at video memory.
uint32_t g_vram_base;

namespace testing_support {

std::vector<unsigned char> renderer_picture(int frames, void (*restart_rand)()) {
    std::string error;
    if (!psp::vram_map(error))
        throw std::runtime_error(error);
    g_vram_base = psp::kVramUncached;
    auto *vram = (unsigned char *)(uintptr_t)g_vram_base;
    memset(vram, 0, psp::kVramSize);
    restart_rand();
    for (int i = 0; i < frames; i++)
        testLibart();
    std::vector<unsigned char> rgb;
    // A row takes 2048 bytes, of which 480 pixels of 4 bytes are read: pixel (1, 2) starts at 2 *
    // 2048 + 4 = 4100. The fourth byte is left out.
    for (int y = 0; y < 272; y++)
        for (int x = 0; x < 480; x++)
            for (int c = 0; c < 3; c++)
                rgb.push_back(vram[y * 2048 + 4 * x + c]);
    return rgb;
}

void expect_picture(const Png &png, const std::vector<unsigned char> &want, const char *whose) {
    ASSERT_EQ(png.width, 480);
    ASSERT_EQ(png.height, 272);
    ASSERT_TRUE(png.channels == 3 || png.channels == 4) << png.channels << " channels";
    size_t differ = 0, first = 0;
    for (size_t p = 0; p < want.size() / 3; p++) {
        const uint8_t *got = &png.pixels[p * png.channels];
        bool same = memcmp(got, &want[p * 3], 3) == 0 && (png.channels == 3 || got[3] == 255);
        // differ++ is reached for differing pixels alone, so first keeps the earliest: index 963
        // is reported as (3, 2).
        if (!same && differ++ == 0)
            first = p;
    }
    EXPECT_EQ(differ, 0u) << "pixels differ from " << whose << " picture, the first at (" << first % 480 << ", "
                          << first / 480 << ")";
}

}  // namespace testing_support
