#pragma once

#include <cstdint>

namespace testing_support {

// The browser's C library's rand(): emscripten's libc is musl, whose rand()
// is a 64-bit linear congruential generator whose state starts at 0 (the
// first value is 0) and gives the state's top 31 bits. Modelled here
// independently of it.
class MuslRand {
public:
    int next() {
        state_ = state_ * 6364136223846793005ULL + 1;
        return (int)(state_ >> 33);
    }

private:
    uint64_t state_ = 0;
};

}  // namespace testing_support
