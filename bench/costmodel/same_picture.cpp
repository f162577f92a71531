// Compares the cost model's harness's frame buffer (its 272 shown rows of
// 512 pixels, 4 bytes each: R, G, B and a byte the display ignores) with
// the emulator's picture of the same frame (a 480 x 272 PNG, 8-bit RGB).
// Exit status 0 when every shown pixel is the same, 1 when one differs
// (named on one line), 2 when a file cannot be read.
// Usage: same-picture FRAMEBUFFER.raw SHOT.png
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: same-picture FRAMEBUFFER.raw SHOT.png\n");
        return 2;
    }
    constexpr int kWidth = 480, kHeight = 272, kStride = 512 * 4;
    std::ifstream raw(argv[1], std::ios::binary);
    std::vector<unsigned char> fb((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    if (fb.size() != (size_t)kHeight * kStride) {
        fprintf(stderr, "same-picture: %s holds %zu bytes, not %d\n", argv[1], fb.size(), kHeight * kStride);
        return 2;
    }
    int w, h, n;
    unsigned char *png = stbi_load(argv[2], &w, &h, &n, 3);
    if (!png || w != kWidth || h != kHeight) {
        fprintf(stderr, "same-picture: %s is not a %d x %d PNG\n", argv[2], kWidth, kHeight);
        return 2;
    }
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            for (int c = 0; c < 3; c++)
                if (fb[(size_t)y * kStride + x * 4 + c] != png[(y * kWidth + x) * 3 + c]) {
                    printf("the pictures differ first at pixel (%d, %d)\n", x, y);
                    stbi_image_free(png);
                    return 1;
                }
    stbi_image_free(png);
    return 0;
}
