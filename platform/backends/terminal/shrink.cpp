/*
 * Averages in two passes, as a box mean splits into one across and one down. The constructor works
 * out the weights of both axes once; each shrink() then fills wide_ with the narrowed source rows
 * and averages those down into out. Every call overwrites wide_, so calls on one object must not
 * overlap.
 */
#include "platform/backends/terminal/shrink.h"

#include <algorithm>
#include <cmath>

namespace psp {

Shrinker::Shrinker(int from_width, int from_height, int to_width, int to_height)
    : from_width_(from_width), from_height_(from_height), to_width_(to_width), to_height_(to_height),
      columns_(taps(from_width, to_width)), rows_(taps(from_height, to_height)),
      wide_((size_t)from_height * to_width * 3) {}

std::vector<std::vector<Shrinker::Tap>> Shrinker::taps(int from, int to) {
    std::vector<std::vector<Tap>> all((size_t)to);
    double step = (double)from / to;
    for (int j = 0; j < to; j++) {
        double a = j * step, b = (j + 1) * step;
        // From 5 to 2 the step is 2.5, so output 0 takes sources 0, 1 and 2 with weights 0.4, 0.4
        // and 0.2. The bound by from keeps a b rounded just above it from adding an index past the
        // end.
        for (int i = (int)a; i < std::min(from, (int)std::ceil(b)); i++) {
            double w = std::min(b, i + 1.0) - std::max(a, (double)i);
            if (w > 0)
                all[j].push_back({i, (float)(w / step)});
        }
    }
    return all;
}

void Shrinker::shrink(const uint8_t *rgb, std::vector<uint8_t> &out) {
    for (int y = 0; y < from_height_; y++) {
        const uint8_t *row = rgb + (size_t)y * from_width_ * 3;
        float *to = &wide_[(size_t)y * to_width_ * 3];
        for (int x = 0; x < to_width_; x++) {
            float sum[3] = {0, 0, 0};
            for (const Tap &t : columns_[x])
                for (int c = 0; c < 3; c++)
                    sum[c] += t.weight * row[t.index * 3 + c];
            for (int c = 0; c < 3; c++)
                to[x * 3 + c] = sum[c];
        }
    }
    out.resize((size_t)to_width_ * to_height_ * 3);
    for (int y = 0; y < to_height_; y++)
        for (int x = 0; x < to_width_ * 3; x++) {
            float sum = 0;
            for (const Tap &t : rows_[y])
                sum += t.weight * wide_[(size_t)t.index * to_width_ * 3 + x];
            // Float weights may sum to slightly over 1; the clamp keeps white from wrapping to 0.
            out[(size_t)y * to_width_ * 3 + x] = (uint8_t)std::clamp((int)std::lround(sum), 0, 255);
        }
}

}  // namespace psp
