// PSP_STATS: the frame times, as a listener of the display on a test clock,
// and the line that tells them; the rate the window and the terminal show,
// looked at as they do, at each image latched.
#include <gtest/gtest.h>

#include <optional>

#include "console/psp.h"
#include "platform/host/stats.h"
#include "platform/model/display.h"
#include "tests/support/test_clock.h"

namespace {

using std::chrono::milliseconds;
using testing_support::Frames;
using testing_support::TestClock;

TEST(FrameTimes, LongFramesAreTimedExactlyWithTheirMaximum) {
    TestClock *clock = new TestClock(TestClock::Waits::Leap);
    psp::stats_listen();
    psp::display_start(true, *clock);
    sceDisplayWaitVblankStart();
    for (int ms : {10, 300, 600}) {
        clock->pass(std::chrono::milliseconds(ms));
        sceDisplayWaitVblankStart();
    }
    psp::Stats st = psp::stats_now();
    EXPECT_EQ(st.frames, 4);
    EXPECT_EQ(st.timed, 3) << "the first frame has no start";
    EXPECT_DOUBLE_EQ(st.median_ms, 300.0);
    EXPECT_DOUBLE_EQ(st.max_ms, 600.0);
    EXPECT_EQ(st.p99_ms, st.max_ms);
}

// A program that draws each frame in the time given, on the test's thread,
// its frames on the vblank grid: 30 ms is 1.8 vblank intervals, so each
// frame takes two (29.97 fps); 700 ms, 41.96 of them: 42 (1.43 fps), as in
// a sanitizer's build on a loaded machine. Read halfway through a frame, as
// a backend's once-a-second reading may, the rate is still the last.
struct SlowCase {
    const char *name;
    int frame_ms;
    int frames;
    const char *figure;
};
void PrintTo(const SlowCase &c, std::ostream *os) { *os << c.name; }

class FrameRateOf : public ::testing::TestWithParam<SlowCase> {};

TEST_P(FrameRateOf, AProgramSlowerThanTheDisplayIsItsOwnNeverZero) {
    const SlowCase &c = GetParam();
    TestClock *clock = new TestClock(TestClock::Waits::Leap);
    psp::display_start(false, *clock);
    psp::FrameRate rate;
    for (int i = 1; i <= c.frames; i++) {
        clock->pass(milliseconds(c.frame_ms / 2));
        rate.look(psp::display_pacing());
        // Less than a whole second of frames has no figure yet.
        if (psp::display_pacing().seconds < 1.0)
            EXPECT_EQ(rate.figure(), "") << "frame " << i;
        else
            EXPECT_EQ(rate.figure(), c.figure) << "halfway through frame " << i;
        clock->pass(milliseconds(c.frame_ms - c.frame_ms / 2));
        sceDisplayWaitVblankStart();
        rate.look(psp::display_pacing());
    }
    EXPECT_EQ(rate.figure(), c.figure);
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameRateOf,
                         ::testing::Values(SlowCase{"AsFastAsTheDisplay", 0, 180, "59.94 fps"},
                                           SlowCase{"TwoVblanksAFrame", 30, 120, "29.97 fps"},
                                           SlowCase{"SanitizerSlow", 700, 6, "1.43 fps"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Space, then Space again: through the pause and until the first frame after
// it completes, the rate is the one before (the terminal and the title say
// "paused" meanwhile), never 0; the time paused is no time of the rate's.
TEST(FrameRate, KeepsItsFigureThroughAPauseAndUntilTheNextFrame) {
    TestClock *clock = new TestClock(TestClock::Waits::Block);
    psp::display_start(false, *clock);
    psp::FrameRate rate;
    Frames f(211);
    // Moves the time to each vblank the waits are on their way to, looking
    // at the pacing after each frame, as a backend does.
    auto look = [&] { rate.look(psp::display_pacing()); };
    auto run_to = [&](int n) {
        testing_support::run_to(*clock, f, n, look);
        if (HasFatalFailure())
            return;
        clock->waiting(f.at(n));
        look();
    };
    run_to(120);
    EXPECT_EQ(rate.figure(), "59.94 fps");
    for (int cycle = 0; cycle < 3; cycle++) {
        clock->control([] { psp::display_set_paused(true); });
        EXPECT_EQ(clock->waiting(), psp::kNever);
        clock->pass(std::chrono::seconds(3));
        look();
        EXPECT_EQ(rate.figure(), "59.94 fps") << "while paused";
        clock->control([] { psp::display_set_paused(false); });
        std::optional<std::chrono::nanoseconds> until = clock->waiting();
        ASSERT_TRUE(until && *until != psp::kNever);
        look();
        EXPECT_EQ(rate.figure(), "59.94 fps") << "resumed, before its first frame";
        run_to(f.returned + 30);
        EXPECT_EQ(rate.figure(), "59.94 fps") << "resumed";
    }
    // The last wait meets its vblank, and the loop ends.
    clock->pass(std::chrono::seconds(1));
    f.thread.join();
}

struct LineCase {
    psp::Stats st;
    const char *line;
};

TEST(StatsLine, CountsInPlainWords) {
    for (const LineCase &c : {
             LineCase{{}, "0 frames, 0 vblanks missed"},
             LineCase{{{1, 1, 0.0334, 0}, 0, 0, 0, 0}, "1 frame in 0.033 s, 29.94 fps, 1 vblank missed"},
             LineCase{{{120, 2, 2.0, 3.25}, 119, 5.25, 6.5, 300.25},
                      "120 frames in 2.000 s (not counting 3.250 s paused), 60.00 fps, 2 vblanks missed, "
                      "frame time median 5.25 ms, 99th percentile 6.50 ms, maximum 300.25 ms"},
         })
        EXPECT_EQ(psp::stats_line(c.st), c.line);
}

}  // namespace
