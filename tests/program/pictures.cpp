#include "tests/program/pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/model/vram.h"
#include "render/frame.h"

uint32_t g_vram_base;

// As the display shows it: 480 x 272 from a 512-pixel-wide buffer, the
// fourth byte of each pixel ignored.
std::vector<std::vector<uint8_t>> pictures_after_each_frame(int frames) {
    std::string error;
    EXPECT_TRUE(psp::vram_map(error)) << error;
    g_vram_base = psp::kVramUncached;
    memset((void *)(uintptr_t)g_vram_base, 0, psp::kVramSize);
    srand(1);  // the program's generator starts from the C library's default seed
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < frames; i++) {
        testLibart();
        std::vector<uint8_t> rgb;
        const uint8_t *fb = (const uint8_t *)(uintptr_t)g_vram_base;
        for (int y = 0; y < 272; y++)
            for (int x = 0; x < 480; x++)
                rgb.insert(rgb.end(), fb + y * 2048 + x * 4, fb + y * 2048 + x * 4 + 3);
        pictures.push_back(std::move(rgb));
    }
    return pictures;
}
