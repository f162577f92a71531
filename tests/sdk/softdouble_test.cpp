// The console's fast double multiplication (sdk/softdouble.c), compiled
// here with the host's own multiplication as its slow path, against the
// host's multiplication: IEEE round to nearest even, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tests/support/run.h"

namespace {
double host_muldf3(double a, double b) { return a * b; }
}  // namespace

#define SD_NAME(name) fast_##name
#define SD_SLOW(name) host_##name
#include "sdk/softdouble.c"

namespace {

uint64_t bits(double v) {
    uint64_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

double from_bits(uint64_t b) {
    double v;
    memcpy(&v, &b, sizeof v);
    return v;
}

// The same bits, or both NaN (the slow path's NaN is the host's).
::testing::AssertionResult same_product(double a, double b) {
    double fast = fast_muldf3(a, b), host = a * b;
    if (bits(fast) == bits(host) || (std::isnan(fast) && std::isnan(host)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << a << " * " << b << ": " << fast << ", the host "
                                         << host;
}

struct Random {
    uint64_t s = 0x9e3779b97f4a7c15ull;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Any sign and fraction, with the exponent in [lo, hi].
    double with_exponent(unsigned lo, unsigned hi) {
        uint64_t b = next();
        uint64_t e = lo + next() % (hi - lo + 1);
        return from_bits((b & 0x800fffffffffffffull) | e << 52);
    }
};

TEST(SoftDouble, MultipliesAsTheHostDoesForEdgeOperands) {
    const double max = std::numeric_limits<double>::max(), min = std::numeric_limits<double>::min();
    const double edges[] = {0.0,  -0.0, 1.0, -1.0, 0.5, 1.5, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0),
                            max, -max, min, -min, min * 2, std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 16711680.0, 1e12, 0x1p511, 0x1p512,
                            0x1p-511, 0x1p-512, 3.0, 1.0 / 3};
    for (double a : edges)
        for (double b : edges)
            EXPECT_TRUE(same_product(a, b));
}

// Random operands: exponents anywhere, near 1, where products leave the
// normal range at either end; significands with few bits set, whose
// products land on and next to halfway cases.
TEST(SoftDouble, MultipliesAsTheHostDoesForRandomOperands) {
    Random r;
    const int n = testing_support::under_emulator() || testing_support::sanitized_build() ? 100000 : 2000000;
    int failures = 0;
    for (int i = 0; i < n && failures < 10; i++) {
        double a, b;
        switch (i % 5) {
        case 0:
            a = from_bits(r.next()), b = from_bits(r.next());
            break;
        case 1:
            a = r.with_exponent(1000, 1046), b = r.with_exponent(1000, 1046);
            break;
        case 2:
            a = r.with_exponent(1, 600), b = r.with_exponent(1, 600);
            break;
        case 3:
            a = r.with_exponent(1500, 2046), b = r.with_exponent(1000, 1100);
            break;
        default:
            a = std::ldexp((double)(r.next() % (1u << 27) | 1), (int)(r.next() % 40) - 60);
            b = std::ldexp((double)(r.next() % (1u << 27) | 1), (int)(r.next() % 40) - 20);
        }
        ::testing::AssertionResult same = same_product(a, b);
        if (!same)
            failures++;
        EXPECT_TRUE(same);
    }
}

}  // namespace
