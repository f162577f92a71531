// Shrinks an RGB image by area averaging: each output pixel is the mean of
// the source pixels its box covers, partly covered ones by their share.
#pragma once

#include <cstdint>
#include <vector>

namespace psp {

class Shrinker {
public:
    Shrinker() = default;
    Shrinker(int from_width, int from_height, int to_width, int to_height);
    // rgb: from_width x from_height 8-bit RGB rows; out: to_width x to_height.
    void shrink(const uint8_t *rgb, std::vector<uint8_t> &out);

private:
    struct Tap {
        int index;
        float weight;
    };
    // For each output column (row), the source columns (rows) it averages.
    static std::vector<std::vector<Tap>> taps(int from, int to);
    int from_width_ = 0, from_height_ = 0, to_width_ = 0, to_height_ = 0;
    std::vector<std::vector<Tap>> columns_, rows_;
    std::vector<float> wide_;  // the source rows shrunk across
};

}  // namespace psp
