// The window's keys as an emulator user expects them: a key held since before
// the window opened is not a press, a storm of fullscreen keys holds up no
// key after it, and while paused a frame step lets exactly one frame through.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "tests/window/window_fixture.h"

using namespace window_tests;

namespace {

// The frame the title says is shown while paused; -1 when it says none.
long paused_frame(const std::string &title) {
    std::smatch m;
    if (!std::regex_match(title, m, std::regex("GRADIENTDEMO - \u00d72 - paused at frame ([0-9]+)")))
        return -1;
    return std::stol(m[1]);
}

struct HeldCase {
    const char *name;
    const char *key;
};
void PrintTo(const HeldCase &c, std::ostream *os) { *os << c.name; }

class HeldKey : public WindowTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldKey, HeldSinceBeforeTheWindowOpenedIsNotAPressButTheNextPressIs) {
    const HeldCase &c = GetParam();
    open_desktop();
    ASSERT_TRUE(desktop_->key_down(c.key));
    unsigned long id = start();
    ASSERT_NE(id, 0u);
    // Held past the keyboard's auto-repeat delay, with the window focused.
    ASSERT_TRUE(desktop_->run("xdotool windowfocus --sync " + std::to_string(id)));
    sleep_s(1.5);
    long before = count(trace(), "user_main sceDisplayWaitVblankStart");
    sleep_s(0.3);
    EXPECT_GT(count(trace(), "user_main sceDisplayWaitVblankStart"), before) << "the demo stopped or paused";
    EXPECT_EQ(desktop_->window_title(id), kTitle + " - \u00d72");
    ASSERT_TRUE(desktop_->key_up(c.key));

    // A press made now counts.
    ASSERT_TRUE(desktop_->press(id, c.key));
    if (std::string(c.key) == "space") {
        ASSERT_TRUE(desktop_->wait_for_title(id, "paused", 10 * slowdown())) << desktop_->window_title(id);
        Exit e = quit(id);
        EXPECT_TRUE(e.exited && e.status == 0) << e.err;
    } else {
        Exit e = finish();
        EXPECT_TRUE(e.exited && e.status == 0) << e.err;
        EXPECT_NE(trace().find("system exit request (Esc)\n"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, HeldKey,
                         ::testing::Values(HeldCase{"Esc", "Escape"}, HeldCase{"Space", "space"}),
                         [](const auto &info) { return std::string(info.param.name); });

class KeyStorm : public WindowTest, public ::testing::WithParamInterface<bool> {};

// Each fullscreen change waits for the window manager's answer; one per key
// held up the keys behind them for seconds, and for minutes on a bare X
// server, where none ever comes. After a storm of them Space and F11 are
// served at once, and the window shows the picture whole at either size.
TEST_P(KeyStorm, HoldsUpNoKeyAfterIt) {
    open_desktop(1600, 900, GetParam());
    unsigned long id = start({"PSP_SCALE=1"});
    ASSERT_NE(id, 0u);
    // F11 and Alt+Enter in turn, 2 ms apart. SDL takes a few of the
    // presses for auto-repeat, so the storm may end in either size.
    std::string keys;
    for (int i = 0; i < 600; i++)
        keys += i % 2 ? " alt+Return" : " F11";
    auto storm_start = std::chrono::steady_clock::now();
    ASSERT_TRUE(desktop_->run("xdotool windowfocus --sync " + std::to_string(id) + " key --delay 2" + keys));
    auto storm_end = std::chrono::steady_clock::now();
    pause(id);
    auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    double served = seconds(std::chrono::steady_clock::now() - storm_end);
    EXPECT_LT(served, 1.5 * slowdown()) << "Space served " << served << " s after a storm of "
                                        << seconds(storm_end - storm_start) << " s";

    // Settled in or out of fullscreen, and F11 goes to the other.
    Geometry g;
    bool full = false;
    for (int i = 0; i < 200; i++) {
        ASSERT_TRUE(desktop_->geometry(id, g));
        full = g.width == 1600 && g.height == 900;
        if (full || (g.width == kWidth && g.height == kHeight))
            break;
        sleep_s(0.05);
    }
    Png shown = settled(id);
    ASSERT_TRUE(desktop_->geometry(id, g));
    ASSERT_TRUE(desktop_->press(id, "F11"));
    Geometry other;
    EXPECT_TRUE(desktop_->wait_for_size(id, full ? kWidth : 1600, full ? kHeight : 900, 2 * slowdown(), other))
        << "F11 after the storm: " << other.width << "x" << other.height;
    Exit e = quit(id);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    Png shot;
    ASSERT_TRUE(read_png(tmp_.path("shot.png"), shot));
    EXPECT_EQ(difference(shown, framed(shot, g.width, g.height)), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyStorm, ::testing::Values(false, true), [](const auto &info) {
    return std::string(info.param ? "UnderOpenbox" : "WithoutAWindowManager");
});

TEST_F(WindowTest, AFrameStepWhilePausedDrawsAndShowsExactlyOneFrame) {
    unsigned long id = start();
    ASSERT_NE(id, 0u);
    for (int i = 0; i < 500 && count(trace(), "sceDisplayWaitVblankStart") < 5; i++)
        sleep_s(0.01);
    pause(id);
    long frame = paused_frame(desktop_->window_title(id));
    ASSERT_GE(frame, 0) << desktop_->window_title(id);
    // Each wait that returned showed one frame; the one held is not in the
    // trace yet, and a line comes a little after its frame.
    auto waits = [&] { return count(trace(), "user_main sceDisplayWaitVblankStart"); };
    auto traced = [&](long n) {
        for (int i = 0; i < 1000 && waits() < n; i++)
            sleep_s(0.01 * slowdown());
    };
    traced(frame);
    EXPECT_EQ(waits(), frame) << "the title names another frame than the one shown";

    for (const char *key : {"period", "Right"}) {
        ASSERT_TRUE(desktop_->press(id, key));
        frame++;
        ASSERT_TRUE(desktop_->wait_for_title(id, "frame " + std::to_string(frame), 10 * slowdown()))
            << key << ": " << desktop_->window_title(id);
        traced(frame);
    }
    sleep_s(0.5);
    EXPECT_EQ(paused_frame(desktop_->window_title(id)), frame);
    EXPECT_EQ(waits(), frame) << "not one wait a step";
    Png shown = settled(id);
    Exit e = quit(id);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;

    // The frame the title named is the one shown and the one saved at exit.
    Png want = picture_after(frame), shot;
    ASSERT_TRUE(read_png(tmp_.path("shot.png"), shot));
    EXPECT_EQ(difference(shot, want), "");
    EXPECT_EQ(difference(shown, framed(want, 960, 544)), "");
}

}  // namespace
