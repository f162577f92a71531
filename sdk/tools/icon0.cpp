// Makes the game menu's icon, ICON0.PNG: the console's picture after some
// frames, shrunk from the screen's 480 x 272 to the icon's 144 x 80; with
// --square N, the desktop's N x N icon of the whole star instead: the 500 x
// 500 pixels of video memory it can reach, the rows below the screen's
// included. --label TEXT writes TEXT in the icon's lower right
// corner, white on black.
//
// The host draws the frames with the program's own renderer (render/) into
// a frame buffer at the console's address, from the console's rand
// sequence (newlib's, the module's C library), so the icon is what the
// console shows, made without the console or its emulator.
// Usage: icon0 [--square N] [--label TEXT] FRAMES OUT.png
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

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
constexpr int kStarReach = 500;  // the star's points lie within 250 pixels of (250, 250)

// A whole number from min to max, or -1.
long number(const char *text, long min, long max) {
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && n >= min && n <= max ? n : -1;
}

// Writes text into the RGB picture of width w and height h, at twice the
// font's size, white on a black box in the lower right corner.
void write_label(std::vector<uint8_t> &rgb, int w, int h, const std::string &text) {
    constexpr int kScale = 2, kPad = 2;
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    // The font's quads: four vertices of 16 bytes each, x and y first; the
    // first and third vertex are opposite corners.
    std::vector<char> quads(64 * (line.size() * 40 + 1));
    unsigned char white[4] = {255, 255, 255, 255};
    int n = stb_easy_font_print(0, 0, line.data(), white, quads.data(), (int)quads.size());
    std::vector<std::array<int, 4>> boxes;
    int right = 0, bottom = 0;
    for (int q = 0; q < n; q++) {
        float a[2], b[2];
        std::memcpy(a, &quads[q * 64], 8);
        std::memcpy(b, &quads[q * 64 + 32], 8);
        boxes.push_back({(int)a[0] * kScale, (int)a[1] * kScale, (int)b[0] * kScale, (int)b[1] * kScale});
        right = std::max(right, boxes.back()[2]);
        bottom = std::max(bottom, boxes.back()[3]);
    }
    auto fill = [&](int ax, int ay, int bx, int by, uint8_t v) {
        for (int y = std::max(ay, 0); y < std::min(by, h); y++)
            for (int x = std::max(ax, 0); x < std::min(bx, w); x++)
                for (int c = 0; c < 3; c++)
                    rgb[(y * w + x) * 3 + c] = v;
    };
    int x0 = w - right - 2 * kPad, y0 = h - bottom - 2 * kPad;
    fill(x0, y0, w, h, 0);
    for (const auto &box : boxes)
        fill(x0 + kPad + box[0], y0 + kPad + box[1], x0 + kPad + box[2], y0 + kPad + box[3], 255);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    long square = 0;
    std::string label;
    while (args.size() > 2 && args[0].rfind("--", 0) == 0) {
        if (args[0] == "--square")
            square = number(args[1].c_str(), 16, kStarReach);
        else if (args[0] == "--label" && !args[1].empty())
            label = args[1];
        else
            square = -1;
        if (square < 0)
            break;
        args.erase(args.begin(), args.begin() + 2);
    }
    long frames = args.size() == 2 && square >= 0 ? number(args[0].c_str(), 1, 100000) : -1;
    if (frames < 0) {
        std::fprintf(stderr, "usage: icon0 [--square N] [--label TEXT] FRAMES OUT.png"
                             " (FRAMES from 1 to 100000, N from 16 to 500)\n");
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

    // The part of the screen shown, and the icon's size.
    int rw = kScreenWidth, rh = kScreenHeight, width = kIconWidth, height = kIconHeight;
    if (square) {
        rw = rh = kStarReach;
        width = height = (int)square;
    }
    // Each icon pixel is the rounded mean of the screen pixels it covers:
    // for the game menu's icon, 3 or 4 columns by 3 or 4 rows.
    const auto *vram = (const uint8_t *)got;
    std::vector<uint8_t> icon;
    for (int y = 0; y < height; y++) {
        int y0 = y * rh / height, y1 = (y + 1) * rh / height;
        for (int x = 0; x < width; x++) {
            int x0 = x * rw / width, x1 = (x + 1) * rw / width;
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
    if (!label.empty())
        write_label(icon, width, height, label);
    const std::string &out = args[1];
    std::string part = out + ".part";
    if (!stbi_write_png(part.c_str(), width, height, 3, icon.data(), width * 3) ||
        std::rename(part.c_str(), out.c_str()) != 0) {
        std::remove(part.c_str());
        std::fprintf(stderr, "icon0: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
