#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A decoded PNG, as it is in the file: width, height, channels, pixel rows.
struct Png {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
};

// Reads a PNG file; false when it is missing or not a PNG.
bool read_png(const std::string &path, Png &out);

}  // namespace testing_support
