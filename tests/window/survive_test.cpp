// The window survives its desktop: when the X server ends, cuts the program
// off or destroys its window, the program ends through its normal way out
// (screenshot of the last frame shown, stats, trace) with one line and
// status 1, never through Xlib's exit or a crash.
#include <gtest/gtest.h>

#include <regex>

#include "tests/window/window_fixture.h"

using namespace window_tests;

namespace {

enum class Loss { ServerEnds, ClientKilled, WindowDestroyed };

struct LossCase {
    const char *name;
    Loss loss;
    const char *says;
};
void PrintTo(const LossCase &c, std::ostream *os) { *os << c.name; }

class DesktopLoss : public WindowTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(DesktopLoss, EndsThroughTheNormalExitWithOneLineAndStatusOne) {
    const LossCase &c = GetParam();
    unsigned long id = start({"PSP_STATS=1"});
    ASSERT_NE(id, 0u);
    for (int i = 0; i < 500 && count(trace(), "sceDisplayWaitVblankStart") < 10; i++)
        sleep_s(0.01);
    switch (c.loss) {
    case Loss::ServerEnds:
        desktop_->kill_server();
        break;
    case Loss::ClientKilled:
        ASSERT_TRUE(desktop_->kill_client(id));
        break;
    case Loss::WindowDestroyed:
        ASSERT_TRUE(desktop_->destroy_window(id));
        break;
    }
    Exit e = finish();
    ASSERT_TRUE(e.exited) << "status " << e.status << "\n" << e.err;
    EXPECT_EQ(e.status, 1) << e.err;
    EXPECT_EQ(count(e.err, c.says), 1) << e.err;

    // The exit callback ended it, and the trace is whole.
    std::string t = trace();
    EXPECT_NE(t.find("update_thread callback(\"Exit Callback\", 1, 0, 0x0)\nupdate_thread sceKernelExitGame()\n"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.back(), '\n');
    // The screenshot is the last frame shown, as many as the stats count.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e.err, m, std::regex("gradientdemo: ([0-9]+) frames in "))) << e.err;
    Png shot;
    ASSERT_TRUE(read_png(tmp_.path("shot.png"), shot));
    EXPECT_EQ(difference(shot, picture_after(std::stol(m[1]))), "");
}

INSTANTIATE_TEST_SUITE_P(
    Losses, DesktopLoss,
    ::testing::Values(LossCase{"ServerEnds", Loss::ServerEnds, "gradientdemo: the display :"},
                      LossCase{"ClientKilled", Loss::ClientKilled, " went away (lost the connection to its X server)\n"},
                      LossCase{"WindowDestroyed", Loss::WindowDestroyed,
                               "gradientdemo: another program closed the window\n"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
