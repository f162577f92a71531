// Real-paced vblanks: 59.94 Hz on absolute deadlines, without spinning.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/run.h"

using namespace testing_support;

namespace {

struct Stats {
    long frames = 0;
    double seconds = 0;
    long missed = 0;
};

bool parse_stats(const std::string &err, Stats &out) {
    static const std::regex line(R"(gradientdemo: (\d+) frames in ([0-9.]+) s, [0-9.]+ fps, (\d+) vblanks? missed)");
    std::smatch m;
    if (!std::regex_search(err, m, line))
        return false;
    out = {std::stol(m[1]), std::stod(m[2]), std::stol(m[3])};
    return true;
}

TEST(Pacing, SixtyFramesTakeSixtyVblanksOfTheNtscDisplay) {
    if (slowdown() > 1)
        GTEST_SKIP() << "frames here take longer than a vblank: pacing holds in the optimized native build";
    Exit e = run_program({"PSP_EXIT_AFTER=60", "PSP_STATS=1"});
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    Stats st;
    ASSERT_TRUE(parse_stats(e.err, st)) << e.err;
    EXPECT_EQ(st.frames, 60);
    EXPECT_EQ(st.missed, 0);
    const double want = 60 * 1001.0 / 60000;
    EXPECT_NEAR(st.seconds, want, want * 0.02);
    // The test's own clock, around the whole process, agrees.
    EXPECT_GT(e.seconds, want * 0.98);
    EXPECT_LT(e.seconds, want + 1.0);
    // Waiting sleeps: the process uses well under its wall time.
    EXPECT_LT(e.cpu_seconds, 0.6 * e.seconds) << "cpu " << e.cpu_seconds << " s of " << e.seconds << " s";
}

#ifdef GD_HAVE_RECORD
// The encoder runs on its own thread, below the program's priority: the
// display keeps every image and its pace. A vblank or two in 120 may still be
// missed when the encoder and the program share a core of a busy machine.
class PacingWhileRecording : public ::testing::TestWithParam<const char *> {};

TEST_P(PacingWhileRecording, HoldsTheDisplaysRateAndDropsNoImage) {
    if (slowdown() > 1)
        GTEST_SKIP() << "frames here take longer than a vblank: pacing holds in the optimized native build";
    TempDir tmp;
    Exit e = run_program({"PSP_EXIT_AFTER=120", "PSP_STATS=1", "PSP_RECORD=" + tmp.path(std::string("clip") + GetParam())});
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    Stats st;
    ASSERT_TRUE(parse_stats(e.err, st)) << e.err;
    EXPECT_EQ(st.frames, 120);
    EXPECT_LE(st.missed, 2) << e.err;
    EXPECT_EQ(e.err.find("misses"), std::string::npos) << e.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, PacingWhileRecording, ::testing::Values(".mkv", ".mp4", ".gif"),
                         [](const auto &info) { return std::string(info.param + 1); });
#endif

TEST(Pacing, FastVblanksCountEveryFrame) {
    Exit e = run_program({"PSP_VBLANK=fast", "PSP_EXIT_AFTER=120", "PSP_STATS=1"});
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    Stats st;
    ASSERT_TRUE(parse_stats(e.err, st)) << e.err;
    EXPECT_EQ(st.frames, 120);
    EXPECT_EQ(st.missed, 0);
}

}  // namespace
