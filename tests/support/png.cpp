/*
 * Decodes PNG files into memory with stb_image, whose implementation is compiled here.
 */
#include "tests/support/png.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace testing_support {

bool read_png(const std::string &path, Png &out) {
    int w, h, n;
    // The final 0 keeps the file's own channel count, so n also sizes the copy below.
    unsigned char *data = stbi_load(path.c_str(), &w, &h, &n, 0);
    if (!data)
        return false;
    out.width = w;
    out.height = h;
    out.channels = n;
    out.pixels.assign(data, data + (size_t)w * h * n);
    stbi_image_free(data);
    return true;
}

}  // namespace testing_support
