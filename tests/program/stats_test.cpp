// The stats line: completed frames over the time they took, its grammar, and
// frame times measured, not guessed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <regex>

#include "tests/support/run.h"

using namespace testing_support;

namespace {

const char kNumber[] = "([0-9]+\\.[0-9]+)";

std::string stats_of(const Exit &e) {
    std::smatch m;
    if (!std::regex_search(e.err, m, std::regex("gradientdemo: ([0-9]+ frames? .*)\n")))
        return "";
    return m[1];
}

struct LineCase {
    const char *name;
    long exit_after;
    std::string line;  // a regular expression of the whole line
};
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class StatsLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(StatsLine, SaysWhatWasMeasuredInPlainWords) {
    const LineCase &c = GetParam();
    Exit e = run_program({"PSP_VBLANK=fast", "PSP_EXIT_AFTER=" + std::to_string(c.exit_after), "PSP_STATS=1"});
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    std::smatch m;
    std::string line = stats_of(e);
    ASSERT_TRUE(std::regex_match(line, m, std::regex(c.line))) << line;
    // One frame time measured: its median, 99th percentile and maximum are
    // that one value.
    if (m.size() == 4) {
        EXPECT_EQ(m[1], m[2]) << line;
        EXPECT_EQ(m[2], m[3]) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, StatsLine,
    ::testing::Values(
        // The first frame's drawing starts before any wait: no frame time.
        LineCase{"OneFrame", 1, std::string("1 frame in ") + kNumber + " s, " + kNumber + " fps, 0 vblanks missed"},
        LineCase{"TwoFrames", 2,
                 std::string("2 frames in [0-9.]+ s, [0-9.]+ fps, 0 vblanks missed, frame time median ") + kNumber +
                     " ms, 99th percentile " + kNumber + " ms, maximum " + kNumber + " ms"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Stats, AnExitDuringAWaitCountsOnlyTheFramesShownAndNeverReadsAboveTheDisplayRate) {
    // Stopped at different points of a vblank interval, mostly while the
    // program waits for the next vblank.
    for (double after : {0.30, 0.345, 0.41}) {
        Program p({"PSP_DISPLAY=headless", "PSP_STATS=1"});
        ASSERT_TRUE(p.wait_for_err("Ctrl-C quits", 30 * slowdown()));
        usleep((useconds_t)(after * 1e6));
        p.signal(SIGTERM);
        Exit e = p.wait(20 * slowdown());
        ASSERT_TRUE(e.exited && e.status == 0) << e.err;
        std::smatch m;
        std::string line = stats_of(e);
        // A loaded machine may not have shown the first frame yet.
        if (line.rfind("0 frames, ", 0) == 0)
            continue;
        ASSERT_TRUE(std::regex_search(line, m, std::regex("^([0-9]+) frames? in ([0-9.]+) s, ([0-9.]+) fps")))
            << line;
        double seconds = std::stod(m[2]), fps = std::stod(m[3]);
        EXPECT_LE(seconds, e.seconds) << line;
        // Each frame shown took at least one vblank interval.
        EXPECT_LE(fps, 59.94) << line;
    }
}

}  // namespace
