#include "tests/support/glibc_rand.h"

#include <cstddef>
#include <cstdint>

namespace testing_support {

std::vector<int> glibc_rand_sequence(int n) {
    // r[i] = 16807 r[i-1] mod (2^31 - 1) for the 31-word state, then
    // r[i] = r[i-3] + r[i-31] (mod 2^32); the first 310 outputs are discarded
    // and each output is the sum shifted right by one.
    std::vector<int32_t> r(34 + 310 + (size_t)n);
    r[0] = 1;
    for (int i = 1; i < 31; i++) {
        int64_t v = (16807LL * r[i - 1]) % 2147483647;
        r[i] = (int32_t)(v < 0 ? v + 2147483647 : v);
    }
    for (int i = 31; i < 34; i++)
        r[i] = r[i - 31];
    for (size_t i = 34; i < r.size(); i++)
        r[i] = (int32_t)((uint32_t)r[i - 31] + (uint32_t)r[i - 3]);
    std::vector<int> out;
    for (int i = 0; i < n; i++)
        out.push_back((int)((uint32_t)r[344 + (size_t)i] >> 1));
    return out;
}

}  // namespace testing_support
