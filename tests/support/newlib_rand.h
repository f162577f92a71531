#pragma once

#include <cstdint>

namespace testing_support {

// newlib's rand(), the console's C library's, modelled independently of it:
// a 64-bit linear congruential generator, seeded with 1.
class NewlibRand {
public:
    int next() {
        state_ = state_ * 6364136223846793005ULL + 1;
        return (int)((state_ >> 32) & 0x7fffffff);
    }

private:
    uint64_t state_ = 1;
};

}  // namespace testing_support
