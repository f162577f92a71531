// PSP_STATS: the frame times, as a listener of the display on a test clock,
// and the line that tells them.
#include <gtest/gtest.h>

#include "console/psp.h"
#include "platform/host/stats.h"
#include "platform/model/display.h"
#include "tests/support/test_clock.h"

namespace {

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
