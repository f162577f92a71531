// The window fits its desktop: the largest whole scale up to the one asked
// that fits, inside the screen with its frame, the scale keys within that,
// and fullscreen with whole-number scaling and black bars.
#include <gtest/gtest.h>

#include "tests/window/window_fixture.h"

using namespace window_tests;

namespace {

// Empty when the window and its frame lie inside the screen, else where not.
std::string outside(const Geometry &g, int screen_width, int screen_height) {
    int left = g.x - g.frame[0], right = g.x + g.width + g.frame[1];
    int top = g.y - g.frame[2], bottom = g.y + g.height + g.frame[3];
    if (left >= 0 && top >= 0 && right <= screen_width && bottom <= screen_height)
        return "";
    return "frame from (" + std::to_string(left) + ", " + std::to_string(top) + ") to (" + std::to_string(right) +
           ", " + std::to_string(bottom) + ")";
}

struct FitCase {
    const char *name;
    int screen_width, screen_height;
    bool window_manager;
    int asked, scale;
    const char *says;  // the line on stderr, or nullptr for none
};
void PrintTo(const FitCase &c, std::ostream *os) { *os << c.name; }

class WindowFit : public WindowTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(WindowFit, TakesTheLargestScaleThatFitsInsideTheScreen) {
    const FitCase &c = GetParam();
    open_desktop(c.screen_width, c.screen_height, c.window_manager);
    unsigned long id = start({"PSP_SCALE=" + std::to_string(c.asked)});
    ASSERT_NE(id, 0u);
    Geometry g;
    ASSERT_TRUE(desktop_->wait_for_size(id, kWidth * c.scale, kHeight * c.scale, 10 * slowdown(), g))
        << g.width << "x" << g.height;
    // Under a window manager, once it has framed and placed the window.
    for (int i = 0; i < 40 && !outside(g, c.screen_width, c.screen_height).empty(); i++) {
        sleep_s(0.05);
        desktop_->geometry(id, g);
    }
    EXPECT_EQ(outside(g, c.screen_width, c.screen_height), "");
    if (c.window_manager) {
        EXPECT_GT(g.frame[2], 0) << "no frame round the window";
    }
    pause(id);
    Png shown = settled(id);
    Exit e = quit(id);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    if (c.says) {
        EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    } else {
        EXPECT_EQ(e.err.find("does not fit"), std::string::npos) << e.err;
    }
    Png shot;
    ASSERT_TRUE(read_png(tmp_.path("shot.png"), shot));
    EXPECT_EQ(difference(shown, framed(shot, kWidth * c.scale, kHeight * c.scale)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowFit,
    ::testing::Values(
        FitCase{"Scale2Fits", 1280, 800, false, 2, 2, nullptr},
        FitCase{"Scale3On1280x800", 1280, 800, false, 3, 2,
                "gradientdemo: PSP_SCALE=3 (1440x816) does not fit the desktop's usable 1280x800; using scale 2\n"},
        FitCase{"Scale8On1280x800", 1280, 800, false, 8, 2, "PSP_SCALE=8 (3840x2176) does not fit"},
        // 960 x 544 fits the screen, but not with the window manager's frame.
        FitCase{"TheFrameCounts", 980, 560, true, 2, 1, "does not fit the desktop's usable"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowTest, ScaleKeysStepWithinWhatFits) {
    const int kScreenWidth = 1280, kScreenHeight = 800;  // scale 2 at most
    open_desktop(kScreenWidth, kScreenHeight);
    unsigned long id = start({"PSP_SCALE=1"});
    ASSERT_NE(id, 0u);
    struct Step {
        const char *key;
        int scale;
    };
    for (const Step &s : {Step{"plus", 2}, Step{"KP_Add", 2}, Step{"minus", 1}, Step{"KP_Subtract", 1},
                          Step{"KP_Add", 2}, Step{"KP_Subtract", 1}, Step{"equal", 2}}) {
        ASSERT_TRUE(desktop_->press(id, s.key));
        Geometry g;
        EXPECT_TRUE(desktop_->wait_for_size(id, kWidth * s.scale, kHeight * s.scale, 10 * slowdown(), g))
            << s.key << ": " << g.width << "x" << g.height;
        sleep_s(0.1);  // a step too far would show by now
        ASSERT_TRUE(desktop_->geometry(id, g));
        EXPECT_EQ(g.width, kWidth * s.scale) << s.key;
        EXPECT_EQ(outside(g, kScreenWidth, kScreenHeight), "") << s.key;
    }
    Exit e = quit(id);
    EXPECT_TRUE(e.exited && e.status == 0) << e.err;
}

struct FullscreenCase {
    const char *name;
    const char *key;
    // Without one (a bare X server) nothing answers SDL's request: the
    // window covers the screen itself.
    bool window_manager;
};
void PrintTo(const FullscreenCase &c, std::ostream *os) { *os << c.name; }

class Fullscreen : public WindowTest, public ::testing::WithParamInterface<FullscreenCase> {};

TEST_P(Fullscreen, TogglesWithWholeScaleAndBlackBars) {
    const FullscreenCase &c = GetParam();
    // Scale 3 fits 1600 x 900 once, at 1440 x 816, with bars on all sides.
    open_desktop(1600, 900, c.window_manager);
    unsigned long id = start({"PSP_SCALE=1"});
    ASSERT_NE(id, 0u);
    Geometry g;
    ASSERT_TRUE(desktop_->press(id, c.key));
    ASSERT_TRUE(desktop_->wait_for_size(id, 1600, 900, 10 * slowdown(), g)) << g.width << "x" << g.height;
    EXPECT_EQ(g.x * 10000 + g.y, 0);
    pause(id);
    Png shown = settled(id);

    ASSERT_TRUE(desktop_->press(id, c.key));
    ASSERT_TRUE(desktop_->wait_for_size(id, kWidth, kHeight, 10 * slowdown(), g)) << g.width << "x" << g.height;
    Exit e = quit(id);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    Png shot;
    ASSERT_TRUE(read_png(tmp_.path("shot.png"), shot));
    EXPECT_EQ(difference(shown, framed(shot, 1600, 900)), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, Fullscreen,
                         ::testing::Values(FullscreenCase{"F11", "F11", true},
                                           FullscreenCase{"AltEnter", "alt+Return", true},
                                           FullscreenCase{"F11WithoutAWindowManager", "F11", false},
                                           FullscreenCase{"AltEnterWithoutAWindowManager", "alt+Return", false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
