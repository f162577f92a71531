// The window fits its desktop: the largest whole scale up to the one asked
// that fits, inside the screen with its frame, the scale keys within that,
// and fullscreen with whole-number scaling and black bars.
#include <gtest/gtest.h>

#include <algorithm>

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
    bool flag = false;  // the scale asked for with --scale, not PSP_SCALE
};
void PrintTo(const FitCase &c, std::ostream *os) { *os << c.name; }

class WindowFit : public WindowTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(WindowFit, TakesTheLargestScaleThatFitsInsideTheScreen) {
    const FitCase &c = GetParam();
    open_desktop(c.screen_width, c.screen_height, c.window_manager);
    std::string scale = std::to_string(c.asked);
    unsigned long id = c.flag ? start({}, "", {"--scale=" + scale}) : start({"PSP_SCALE=" + scale});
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
        // The line names the setting as it was given.
        FitCase{"Scale3AsAFlagOn1280x800", 1280, 800, false, 3, 2,
                "gradientdemo: --scale=3 (1440x816) does not fit the desktop's usable 1280x800; using scale 2\n", true},
        // 960 x 544 fits the screen, but not with the window manager's frame.
        FitCase{"TheFrameCounts", 980, 560, true, 2, 1, "does not fit the desktop's usable"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowTest, ScaleKeysStepWithinWhatFits) {
    const int kScreenWidth = 1280, kScreenHeight = 800;  // scale 2 at most
    open_desktop(kScreenWidth, kScreenHeight);
    unsigned long id = start({"PSP_SCALE=1"});
    ASSERT_NE(id, 0u);
    // The title shows the scale, and a key at its limit why nothing changed.
    const std::string kLargest = " - \u00d72, the largest that fits", kSmallest = " - \u00d71, the smallest";
    EXPECT_TRUE(desktop_->wait_for_title(id, kTitle + kSmallest, 5 * slowdown())) << desktop_->window_title(id);
    struct Step {
        const char *key;
        int scale;
        const std::string &title;
    };
    for (const Step &s : {Step{"plus", 2, kLargest}, Step{"KP_Add", 2, kLargest}, Step{"minus", 1, kSmallest},
                          Step{"KP_Subtract", 1, kSmallest}, Step{"KP_Add", 2, kLargest},
                          Step{"KP_Subtract", 1, kSmallest}, Step{"equal", 2, kLargest}}) {
        ASSERT_TRUE(desktop_->press(id, s.key));
        Geometry g;
        EXPECT_TRUE(desktop_->wait_for_size(id, kWidth * s.scale, kHeight * s.scale, 10 * slowdown(), g))
            << s.key << ": " << g.width << "x" << g.height;
        sleep_s(0.1);  // a step too far would show by now
        ASSERT_TRUE(desktop_->geometry(id, g));
        EXPECT_EQ(g.width, kWidth * s.scale) << s.key;
        EXPECT_EQ(outside(g, kScreenWidth, kScreenHeight), "") << s.key;
        EXPECT_TRUE(desktop_->wait_for_title(id, kTitle + s.title, 5 * slowdown()))
            << s.key << ": " << desktop_->window_title(id);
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
    // The window starts fullscreen, and the key takes it out.
    std::vector<std::string> env = {}, args = {};
};
void PrintTo(const FullscreenCase &c, std::ostream *os) { *os << c.name; }

class Fullscreen : public WindowTest, public ::testing::WithParamInterface<FullscreenCase> {};

TEST_P(Fullscreen, TogglesWithWholeScaleAndBlackBars) {
    const FullscreenCase &c = GetParam();
    // Scale 3 fits 1600 x 900 once, at 1440 x 816, with bars on all sides.
    open_desktop(1600, 900, c.window_manager);
    std::vector<std::string> env = c.env;
    env.push_back("PSP_SCALE=1");
    unsigned long id = start(env, "", c.args);
    ASSERT_NE(id, 0u);
    Geometry g;
    if (c.env.empty() && c.args.empty()) {
        ASSERT_TRUE(desktop_->press(id, c.key));
    }
    ASSERT_TRUE(desktop_->wait_for_size(id, 1600, 900, 10 * slowdown(), g)) << g.width << "x" << g.height;
    EXPECT_EQ(g.x * 10000 + g.y, 0);
    EXPECT_TRUE(desktop_->wait_for_title(id, kTitle + " - \u00d73, fullscreen", 5 * slowdown()))
        << desktop_->window_title(id);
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
                                           FullscreenCase{"AltEnterWithoutAWindowManager", "alt+Return", false},
                                           FullscreenCase{"AtStart", "F11", true, {}, {"--fullscreen"}},
                                           FullscreenCase{"AtStartWithoutAWindowManager", "F11", false,
                                                          {"PSP_FULLSCREEN=1"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A screen smaller than the picture: the window, at scale 1, does not fit,
// and says so; F11 shows the whole picture on the screen, scaled down with
// its shape kept (400 x 227 of 400 x 240, 6 rows of black above and 7
// below).
class SmallScreen : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SmallScreen, SaysTheWindowDoesNotFitAndF11FitsThePicture) {
    const int kScreenWidth = 400, kScreenHeight = 240;
    open_desktop(kScreenWidth, kScreenHeight, GetParam());
    unsigned long id = start({"PSP_SCALE=3"});
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(program_->wait_for_err("does not fit", 10 * slowdown()));
    EXPECT_TRUE(desktop_->wait_for_title(id, kTitle + " - \u00d71, larger than the desktop", 5 * slowdown()))
        << desktop_->window_title(id);
    ASSERT_TRUE(desktop_->press(id, "F11"));
    Geometry g;
    ASSERT_TRUE(desktop_->wait_for_size(id, kScreenWidth, kScreenHeight, 10 * slowdown(), g))
        << g.width << "x" << g.height;
    EXPECT_TRUE(desktop_->wait_for_title(id, kTitle + " - \u00d70.83, fullscreen", 5 * slowdown()))
        << desktop_->window_title(id);
    pause(id);
    Png shown = settled(id);
    Exit e = quit(id);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    EXPECT_EQ(count(e.err, "does not fit"), 1) << e.err;
    EXPECT_NE(e.err.find("gradientdemo: the window does not fit the desktop's usable "), std::string::npos) << e.err;
    EXPECT_NE(e.err.find(", even at scale 1 (480x272): part of it is off screen; F11 or Alt+Enter fits the picture "
                         "to the screen, and q or Esc quits\n"),
              std::string::npos)
        << e.err;
    Png shot;
    ASSERT_TRUE(read_png(tmp_.path("shot.png"), shot));
    ASSERT_EQ(shown.width * 10000 + shown.height, kScreenWidth * 10000 + kScreenHeight);
    // Each pixel shown is one of the picture's near where it maps to, and
    // the bars are black.
    const double f = 400.0 / kWidth;
    const int top = 6, height = 227;
    long wrong = 0;
    std::string first;
    for (int y = 0; y < kScreenHeight; y++)
        for (int x = 0; x < kScreenWidth; x++) {
            const uint8_t *p = &shown.pixels[((size_t)y * kScreenWidth + x) * 3];
            bool ok = false;
            if (y < top || y >= top + height) {
                ok = p[0] == 0 && p[1] == 0 && p[2] == 0;
            } else {
                int sx = (int)((x + 0.5) / f), sy = (int)((y - top + 0.5) / f);
                for (int dy = -1; dy <= 1 && !ok; dy++)
                    for (int dx = -1; dx <= 1 && !ok; dx++) {
                        int qx = std::clamp(sx + dx, 0, kWidth - 1), qy = std::clamp(sy + dy, 0, kHeight - 1);
                        ok = std::equal(p, p + 3, &shot.pixels[((size_t)qy * kWidth + qx) * 3]);
                    }
            }
            if (!ok && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    EXPECT_EQ(wrong, 0) << "pixels unlike the picture's there, first at " << first;
}

INSTANTIATE_TEST_SUITE_P(Desktops, SmallScreen, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "WithAWindowManager" : "Bare"; });

}  // namespace
