// The console's fast double add, subtract and multiply (sdk/softdouble.c),
// compiled here with the host's own arithmetic as their slow path, against
// the host's arithmetic: IEEE round to nearest even, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tests/support/run.h"

namespace {
double host_adddf3(double a, double b) { return a + b; }
double host_subdf3(double a, double b) { return a - b; }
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

bool same(double x, double y) { return bits(x) == bits(y) || (std::isnan(x) && std::isnan(y)); }

// The sum, difference and product with the same bits as the host's, or all
// NaN where the host's are (the slow path's NaN is the host's).
::testing::AssertionResult same_results(double a, double b) {
    const struct {
        const char *op;
        double fast, host;
    } results[] = {{"+", fast_adddf3(a, b), a + b}, {"-", fast_subdf3(a, b), a - b}, {"*", fast_muldf3(a, b), a * b}};
    for (const auto &r : results)
        if (!same(r.fast, r.host))
            return ::testing::AssertionFailure() << std::hexfloat << a << " " << r.op << " " << b << ": " << r.fast
                                                 << ", the host " << r.host;
    return ::testing::AssertionSuccess();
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

TEST(SoftDouble, ComputesAsTheHostDoesForEdgeOperands) {
    const double max = std::numeric_limits<double>::max(), min = std::numeric_limits<double>::min();
    const double edges[] = {0.0,  -0.0, 1.0, -1.0, 0.5, 1.5, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0),
                            max, -max, min, -min, min * 2, std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 16711680.0, 1e12, 0x1p511, 0x1p512,
                            0x1p-511, 0x1p-512, 3.0, 1.0 / 3};
    for (double a : edges)
        for (double b : edges)
            EXPECT_TRUE(same_results(a, b));
}

// Random operands: exponents anywhere, near 1, where results leave the
// normal range at either end, and 0 to 35 apart, with nearly equal
// significands (cancellation); significands with few bits set, whose
// results land on and next to halfway cases.
TEST(SoftDouble, ComputesAsTheHostDoesForRandomOperands) {
    Random r;
    const int n = testing_support::under_emulator() || testing_support::sanitized_build() ? 100000 : 2000000;
    int failures = 0;
    for (int i = 0; i < n && failures < 10; i++) {
        double a, b;
        switch (i % 7) {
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
        case 4: {
            uint64_t x = bits(r.with_exponent(40, 2000));
            a = from_bits(x);
            // 0 to 35 exponents lower, any sign, few or many fraction bits
            uint64_t exponent = (x & 0x7ff0000000000000ull) - ((r.next() % 36) << 52);
            uint64_t fraction = r.next() & (r.next() % 2 ? 0xfffull : 0xfffffffffffffull);
            b = from_bits((r.next() & 0x8000000000000000ull) | exponent | fraction);
            break;
        }
        case 5: {
            // the same exponent, some low bits changed, either sign
            uint64_t x = bits(r.with_exponent(40, 2000));
            a = from_bits(x);
            b = from_bits(x ^ (r.next() % 2 ? 0x8000000000000000ull : 0) ^ (r.next() & ((1ull << (r.next() % 53)) - 1)));
            break;
        }
        default:
            a = std::ldexp((double)(r.next() % (1u << 27) | 1), (int)(r.next() % 40) - 60);
            b = std::ldexp((double)(r.next() % (1u << 27) | 1), (int)(r.next() % 40) - 20);
        }
        ::testing::AssertionResult ok = same_results(a, b);
        if (!ok)
            failures++;
        EXPECT_TRUE(ok);
    }
}

}  // namespace
