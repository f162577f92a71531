// The program in a real X window, used as a person would: find the window by
// its title, press keys, close it, and compare what it shows with the
// program's own screenshot.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <regex>

#include "tests/support/disk.h"
#include "tests/window/window_fixture.h"

using namespace testing_support;
using namespace window_tests;

namespace {

struct PictureCase {
    const char *name;
    std::vector<std::string> env;
    int width, height;  // the window's size after the program opened it
    const char *scale;  // what the title says of the picture's scale then
    // The size another program asks for, when it does: 0 for none.
    int resize_width = 0, resize_height = 0;
};
void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.name; }

class WindowPicture : public WindowTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(WindowPicture, ShowsTheLatchedPictureScaledAsTheScreenshot) {
    const PictureCase &c = GetParam();
    unsigned long id = start(c.env);
    ASSERT_NE(id, 0u);
    if (c.resize_width) {
        ASSERT_TRUE(desktop_->resize(id, c.resize_width, c.resize_height, false));
        Geometry g;
        ASSERT_TRUE(desktop_->wait_for_size(id, c.width, c.height, 10 * slowdown(), g))
            << g.width << "x" << g.height;
    }
    std::string title = kTitle + " - " + c.scale;
    EXPECT_TRUE(desktop_->wait_for_title(id, title, 10 * slowdown())) << desktop_->window_title(id);
    EXPECT_EQ(desktop_->window_title(id), title);
    pause(id);
    Png shown = settled(id);
    Exit e = quit(id);
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;

    Png shot;
    ASSERT_TRUE(read_png(tmp_.path("shot.png"), shot));
    ASSERT_EQ(shot.width * 1000 + shot.height, kWidth * 1000 + kHeight);
    EXPECT_EQ(difference(shown, framed(shot, c.width, c.height)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Scales, WindowPicture,
    // Scale 4 is the largest that fits the desktop's 2048 x 1536.
    ::testing::Values(PictureCase{"DefaultScale", {}, 960, 544, "\u00d72"},
                      PictureCase{"Scale1", {"PSP_SCALE=1"}, 480, 272, "\u00d71, the smallest"},
                      PictureCase{"Scale3", {"PSP_SCALE=3"}, 1440, 816, "\u00d73"},
                      // Scale 2 fits, with bars on all four sides.
                      PictureCase{"ResizedKeepsWholeScaleWithBlackBars", {"PSP_SCALE=3"}, 1100, 700,
                                  "\u00d72", 1100, 700},
                      // Far beyond what a renderer draws: brought back to the
                      // whole desktop, 2048 x 1536, at scale 4 with bars.
                      PictureCase{"HugeSizeIsBoundedToTheDesktop", {}, 2048, 1536,
                                  "\u00d74, the largest that fits", 32767, 32767}),
    [](const auto &info) { return std::string(info.param.name); });

// A signal while the window opens is served as documented once start-up is
// done: status 0, the screenshot and the stats line.
TEST_F(WindowTest, ASignalWhileTheWindowOpensIsServed) {
    if (under_emulator())
        GTEST_SKIP() << "the emulator's own signal mask says nothing of the program's";
    for (int ms : {0, 2, 10, 30, 60}) {
        TempDir tmp;
        Program p({desktop_->env(), "PSP_STATS=1", "PSP_SCREENSHOT=" + tmp.path("shot.png")});
        ASSERT_TRUE(wait_holds_exit_signals(p.pid(), 30));
        sleep_s(ms / 1000.0);
        p.signal(SIGTERM);
        Exit e = p.wait(20 * slowdown());
        ASSERT_TRUE(e.exited) << ms << " ms: killed by signal " << e.status << "\n" << e.err;
        EXPECT_EQ(e.status, 0) << ms << " ms\n" << e.err;
        Png shot;
        EXPECT_TRUE(read_png(tmp.path("shot.png"), shot)) << ms << " ms\n" << e.err;
        EXPECT_TRUE(has_stats_line(e.err)) << ms << " ms\n" << e.err;
    }
}

TEST_F(WindowTest, SpaceHoldsTheMainThreadAndTheShownPictureThenResumes) {
    unsigned long id = start();
    ASSERT_NE(id, 0u);
    pause(id);
    Png before = settled(id);
    long waits = count(trace(), "user_main sceDisplayWaitVblankStart");
    sleep_s(1);
    Png after;
    ASSERT_TRUE(desktop_->grab(id, tmp_.path("grab.png"), after));
    EXPECT_EQ(difference(after, before), "") << "the picture changed while paused";
    EXPECT_EQ(count(trace(), "user_main sceDisplayWaitVblankStart"), waits) << "frames went on while paused";

    ASSERT_TRUE(desktop_->press(id, "space"));
    Png moving;
    bool moved = false;
    for (int i = 0; i < 50 && !moved; i++) {
        sleep_s(0.1);
        ASSERT_TRUE(desktop_->grab(id, tmp_.path("grab.png"), moving));
        moved = moving.pixels != before.pixels;
    }
    EXPECT_TRUE(moved) << "no new picture after resuming";
    EXPECT_EQ(desktop_->window_title(id), kTitle + " - \u00d72");
    Exit e = quit(id);
    EXPECT_TRUE(e.exited && e.status == 0) << e.err;
}

struct ExitCase {
    const char *name;
    const char *key;  // as xdotool names it; nullptr: the close button
    bool paused;
    const char *why;
};
void PrintTo(const ExitCase &c, std::ostream *os) { *os << c.name; }

class WindowExit : public WindowTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(WindowExit, EndsThroughTheExitCallbackWithStatusZero) {
    const ExitCase &c = GetParam();
    unsigned long id = start();
    ASSERT_NE(id, 0u);
    // Some frames first, so the request meets the program mid-loop.
    for (int i = 0; i < 500 && count(trace(), "sceDisplayWaitVblankStart") < 5; i++)
        sleep_s(0.01);
    if (c.paused)
        pause(id);
    if (!c.key) {
        ASSERT_TRUE(desktop_->request_close(id)) << "the window does not take WM_DELETE_WINDOW";
    } else {
        ASSERT_TRUE(desktop_->press(id, c.key));
    }
    Exit e = finish();
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    std::string t = trace();
    EXPECT_NE(t.find(std::string("system exit request (") + c.why + ")\n"), std::string::npos) << t;
    EXPECT_NE(t.find("update_thread callback(\"Exit Callback\", 1, 0, 0x0)\nupdate_thread sceKernelExitGame()\n"),
              std::string::npos)
        << t;
}

INSTANTIATE_TEST_SUITE_P(Requests, WindowExit,
                         ::testing::Values(ExitCase{"Esc", "Escape", false, "Esc"},
                                           ExitCase{"EscWhilePaused", "Escape", true, "Esc"},
                                           ExitCase{"Q", "q", false, "q"},
                                           ExitCase{"CloseButton", nullptr, false, "window closed"},
                                           ExitCase{"CloseButtonWhilePaused", nullptr, true, "window closed"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The exit callback's thread has ended, so the callback can never run: Esc
// and the close button still end the program, as with no callback.
TEST_F(WindowTest, EscAndCloseQuitWhenTheCallbackCannotRun) {
    for (bool close_button : {false, true}) {
        TempDir tmp;
        std::string trace = tmp.path("trace.txt"), shot = tmp.path("shot.png");
        Program p({desktop_->env(), "PSP_FAIL=sceKernelSleepThreadCB", "PSP_TRACE=" + trace, "PSP_SCREENSHOT=" + shot});
        unsigned long id = desktop_->find_window(kTitle, 30 * slowdown());
        ASSERT_NE(id, 0u);
        // The window can be up before the callback's thread has failed; a
        // request before then finds no callback at all, a different case.
        ASSERT_TRUE(wait_for_file_text(trace, "sceKernelSleepThreadCB() = ", 10 * slowdown())) << read_file(trace);
        if (close_button)
            ASSERT_TRUE(desktop_->request_close(id));
        else
            ASSERT_TRUE(desktop_->press(id, "Escape"));
        Exit e = p.wait(20 * slowdown());
        ASSERT_TRUE(e.exited) << (close_button ? "close" : "Esc") << ": killed by signal " << e.status << "\n" << e.err;
        EXPECT_EQ(e.status, 0) << e.err;
        Png got;
        EXPECT_TRUE(read_png(shot, got)) << e.err;
        EXPECT_NE(read_file(trace).find("system exit callback cannot run: its thread has ended\n"), std::string::npos)
            << read_file(trace);
    }
}

// One line, two in an 80-column terminal at most: --help has the rest.
TEST_F(WindowTest, NamesItsKeysInOneLineAsItOpens) {
    unsigned long id = start();
    ASSERT_NE(id, 0u);
    Exit e = quit(id);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    const std::string keys = "gradientdemo: keys: q quit, Space pause, . step, s save, F11 fullscreen, + larger, "
                             "- smaller; --help has them all\n";
    EXPECT_LE(keys.size(), 2u * 80);
    EXPECT_EQ(e.err, keys + "gradientdemo: wrote the screenshot to \"" + tmp_.path("shot.png") + "\"\n");
}

TEST_F(WindowTest, F12AndSSaveTheShownPictureInTheCurrentFolderUnderAFreeName) {
    TempDir cwd;
    // A file already there keeps its contents.
    FILE *f = fopen(cwd.path("gradientdemo-1.png").c_str(), "w");
    ASSERT_TRUE(f);
    fputs("not mine", f);
    fclose(f);
    unsigned long id = start({}, cwd.dir());
    ASSERT_NE(id, 0u);
    pause(id);
    settled(id);
    ASSERT_TRUE(desktop_->press(id, "F12"));
    ASSERT_TRUE(program_->wait_for_err("gradientdemo-2.png", 10 * slowdown()));
    ASSERT_TRUE(desktop_->press(id, "s"));
    ASSERT_TRUE(program_->wait_for_err("gradientdemo-3.png", 10 * slowdown()));
    Exit e = quit(id);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;

    EXPECT_NE(e.err.find("saved the picture to \"" + cwd.path("gradientdemo-2.png") + "\"\n"), std::string::npos) << e.err;
    EXPECT_EQ(read_file(cwd.path("gradientdemo-1.png")), "not mine");
    Png shot;
    ASSERT_TRUE(read_png(tmp_.path("shot.png"), shot));
    for (const char *name : {"gradientdemo-2.png", "gradientdemo-3.png"}) {
        Png saved;
        ASSERT_TRUE(read_png(cwd.path(name), saved)) << name;
        EXPECT_EQ(difference(saved, shot), "") << name;
    }
}

// F12 on a full disk: the line gives the path and the reason, and no file,
// not even a part of one, is left; the demo goes on.
TEST_F(WindowTest, F12OnAFullDiskSaysWhyAndLeavesNoFile) {
    TempDir cwd;
    SmallDisk disk(cwd.path("disk"), "64k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    disk.fill();
    unsigned long id = start({}, cwd.path("disk"));
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(desktop_->press(id, "F12"));
    ASSERT_TRUE(program_->wait_for_err("cannot save", 10 * slowdown()));
    Exit e = quit(id);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    EXPECT_NE(e.err.find("cannot save the picture to \"" + cwd.path("disk/gradientdemo-1.png") +
                         "\": No space left on device\n"),
              std::string::npos)
        << e.err;
    EXPECT_EQ(files_in(cwd.path("disk")), std::vector<std::string>{"filler"});
}

// A GIF's frames are encoded once the window has closed: a line says so as
// the work starts, and another where the file went once it is done.
TEST_F(WindowTest, AGifBeingFinishedAfterTheWindowClosedSaysSo) {
#ifndef GD_HAVE_RECORD
    GTEST_SKIP() << "this build cannot record";
#endif
    std::string file = tmp_.path("clip.gif");
    unsigned long id = start({"PSP_RECORD=" + file});
    ASSERT_NE(id, 0u);
    sleep_s(2);
    ASSERT_TRUE(desktop_->press(id, "Escape"));
    ASSERT_TRUE(program_->wait_for_err("gradientdemo: finishing the recording to \"" + file + "\": encoding its ",
                                       20 * slowdown()));
    EXPECT_EQ(desktop_->find_window(kTitle, 0), 0u) << "the window is still open";
    Exit e = finish();
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    // The last line but a note of images the encoder could not keep up with.
    std::vector<std::string> lines = split_lines(e.err);
    if (lines.back().find("the encoder could not keep up") != std::string::npos)
        lines.pop_back();
    EXPECT_EQ(lines.back().rfind("gradientdemo: wrote the recording to \"" + file + "\" (", 0), 0u) << e.err;
}

TEST_F(WindowTest, StatsShowTheFramesPerSecondInTheTitle) {
    unsigned long id = start({"PSP_STATS=1"});
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(desktop_->wait_for_title(id, " fps", 10 * slowdown())) << desktop_->window_title(id);
    std::smatch m;
    std::string title = desktop_->window_title(id);
    ASSERT_TRUE(std::regex_match(title, m, std::regex("GRADIENTDEMO - \u00d72 - ([0-9]+\\.[0-9]{2}) fps"))) << title;
    // Images shown per second of display time: never more than the 59.94 Hz
    // display's, and some (a loaded machine's sanitizer build may show few).
    double fps = std::stod(m[1]);
    EXPECT_GT(fps, 0.0);
    EXPECT_LE(fps, 60000.0 / 1001 + 0.005);
    // Paused, through a second counted and a frame step, it shows no rate.
    pause(id);
    sleep_s(1.2);
    ASSERT_TRUE(desktop_->press(id, "period"));
    sleep_s(0.3);
    title = desktop_->window_title(id);
    EXPECT_TRUE(std::regex_match(title, std::regex("GRADIENTDEMO - \u00d72 - paused at frame [0-9]+"))) << title;
    Exit e = quit(id);
    EXPECT_TRUE(e.exited && e.status == 0) << e.err;
}

// Without a desktop the program still starts, or says why it cannot.
struct NoDesktopCase {
    const char *name;
    std::vector<std::string> env;
    int status;
    const char *says;
};
void PrintTo(const NoDesktopCase &c, std::ostream *os) { *os << c.name; }

class WindowUnavailable : public ::testing::TestWithParam<NoDesktopCase> {};

TEST_P(WindowUnavailable, FailsQuicklyOrFallsBackToHeadless) {
    const NoDesktopCase &c = GetParam();
    // A display that no server can take meanwhile, for the cases' ":@".
    DeadDisplay dead;
    ASSERT_TRUE(dead.ok()) << "no free display number";
    auto held = [&](std::string s) {
        if (s.find(":@") != std::string::npos)
            s.replace(s.find(":@"), 2, dead.name());
        return s;
    };
    // The case's settings, and its flags.
    std::vector<std::string> env, args;
    for (const std::string &e : c.env)
        (e.rfind("--", 0) == 0 ? args : env).push_back(held(e));
    env.push_back("PSP_VBLANK=fast");
    env.push_back("PSP_EXIT_AFTER=3");
    Exit e = Program(env, "", "", args).wait(30 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, c.status) << e.err;
    EXPECT_NE(e.err.find(held(c.says)), std::string::npos) << e.err;
    EXPECT_LT(e.seconds, 5 * slowdown());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowUnavailable,
    ::testing::Values(
        NoDesktopCase{"AutoWithoutDisplay", {}, 0, "no window (DISPLAY is not set), running headless\n"},
        NoDesktopCase{"WindowWithoutDisplay", {"PSP_DISPLAY=window"}, 2, "cannot open a window: DISPLAY is not set\n"},
        // Empty is not set: the setting cannot work here.
        NoDesktopCase{"AutoWithEmptyDisplay", {"DISPLAY="}, 0, "no window (DISPLAY is empty), running headless\n"},
        NoDesktopCase{"WindowWithEmptyDisplay", {"--display=window", "DISPLAY="}, 2,
                      "cannot open a window: DISPLAY is empty\n"},
        // A display named but no X server or Wayland compositor there: the
        // desktop failed it.
        NoDesktopCase{"AutoWithDeadDisplay", {"DISPLAY=:@"}, 0,
                      "gradientdemo: no window (cannot reach the X server at DISPLAY=:@), running headless\n"},
        // Its bytes reach no terminal as controls.
        NoDesktopCase{"AutoWithControlsInDisplay", {"DISPLAY=:@\033]2;x\a"}, 0,
                      "gradientdemo: no window (cannot reach the X server at DISPLAY=\":@\\x1b]2;x\\x07\"), running "
                      "headless\n"},
        NoDesktopCase{"WindowWithDeadDisplay", {"PSP_DISPLAY=window", "DISPLAY=:@"}, 1,
                      "gradientdemo: cannot open a window: cannot reach the X server at DISPLAY=:@\n"},
        NoDesktopCase{"WindowWithDeadWayland", {"PSP_DISPLAY=window", "WAYLAND_DISPLAY=/nonexistent/wayland-0"}, 1,
                      "gradientdemo: cannot open a window: cannot reach the Wayland compositor at "
                      "WAYLAND_DISPLAY=/nonexistent/wayland-0\n"},
        NoDesktopCase{"WindowWithNeither", {"PSP_DISPLAY=window", "DISPLAY=:@", "WAYLAND_DISPLAY=/nonexistent/w-0"}, 1,
                      "gradientdemo: cannot open a window: cannot reach the X server at DISPLAY=:@ nor the Wayland "
                      "compositor at WAYLAND_DISPLAY=/nonexistent/w-0\n"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
