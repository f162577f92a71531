#pragma once

#include <vector>

namespace testing_support {

// The first n values of the GNU C library's rand() after start-up (seed 1):
// its additive feedback generator, modelled here independently of libc.
std::vector<int> glibc_rand_sequence(int n);

}  // namespace testing_support
