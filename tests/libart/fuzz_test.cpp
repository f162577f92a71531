// The program's patched libart gives what Debian's binary libart gives,
// path for path, on random paths and renders of fixed seeds: the
// fuzz program, built against each, runs in its own process and their lines
// must match. make fuzz-libart runs the same comparison with fresh seeds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/run.h"

namespace {

std::string lines_of(const std::string &command) {
    std::string out;
    FILE *f = popen(command.c_str(), "r");
    if (f == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(pclose(f), 0) << command;
    return out;
}

// The first line that differs, or "" when none does.
std::string first_difference(const std::string &a, const std::string &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size()) {
        size_t ea = a.find('\n', i), eb = b.find('\n', i);
        std::string la = a.substr(i, ea - i), lb = b.substr(i, eb - i);
        if (la != lb)
            return "patched \"" + la + "\", Debian's \"" + lb + "\"";
        if (ea == std::string::npos || eb == std::string::npos)
            break;
        i = ea + 1;
    }
    return a.size() == b.size() ? "" : "one output is longer";
}

class LibartFuzz : public testing::TestWithParam<int> {};

// Each seed's paths: a few thousand natively, fewer under the emulator and
// the sanitizers, which check the same code's arithmetic and memory.
// Under the sanitizers the paths' coordinates stay finite and within an
// int: beyond, Debian's own scan converter overflows ints, which UBSan
// stops (the gradients keep their extreme values).
TEST_P(LibartFuzz, SameStepsAsDebiansLibart) {
    const char *count = testing_support::under_emulator() || testing_support::sanitized_build() ? "150" : "1000";
    if (testing_support::sanitized_build())
        setenv("GD_FUZZ_FINITE_PATHS", "1", 1);
    std::string seed = std::to_string(GetParam());
    std::string patched = lines_of(std::string(GD_EMULATOR) + " " GD_FUZZ_PATCHED " " + seed + " " + count);
    std::string debian = lines_of(std::string(GD_FUZZ_DEBIAN " ") + seed + " " + count);
    ASSERT_FALSE(debian.empty());
    EXPECT_EQ(first_difference(patched, debian), "")
        << "seed " << seed << "; " GD_FUZZ_DEBIAN " " << seed << " -N shows path N's rows";
}

INSTANTIATE_TEST_SUITE_P(Seeds, LibartFuzz, testing::Values(1, 2, 3, 4));

}  // namespace
