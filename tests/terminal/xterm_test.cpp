// The program in a real xterm on a private X server, as a person starts it
// there: the terminal is asked what it has, and the picture it gets is read
// back from the screen. As a VT340 with 256 colour registers, xterm has
// sixels and says so, with the largest image it takes (maxGraphicSize,
// 1000 x 1000 unless set): it shows no larger one at all. As a plain xterm
// it has none, and gets half blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "tests/support/png.h"
#include "tests/support/run.h"
#include "tests/window/desktop.h"

using namespace testing_support;
using window_tests::Desktop;

namespace {

const std::string kTitle = "gradientdemo-in-xterm";
const char *const kXterm = "/usr/bin/xterm";
const std::string kLargest1000 =
    "; images up to 1000x1000 pixels, the largest it takes; at most 30 images a second (PSP_TERMINAL_RATE)";

// Of the pairs of side-by-side pixels of the picture (those in colour: the
// status line's text is black on white), the share that differ. Half blocks
// are cells of one colour six pixels wide, which differ from the next at
// their edges alone: at most one pair in six. Sixels show the picture pixel
// for pixel, and the demo's texture changes from pixel to pixel.
// Also the coloured pixels' span, from left to right: the picture's, once
// its stars have covered it.
struct Detail {
    long pairs = 0;
    double differ = 0;
    int left = 0, right = 0;
};
Detail detail(const Png &shot) {
    auto at = [&](int x, int y) { return &shot.pixels[((size_t)y * shot.width + x) * shot.channels]; };
    auto coloured = [](const uint8_t *p) { return p[0] != p[1] || p[1] != p[2]; };
    long pairs = 0, differ = 0;
    int left = shot.width, right = -1;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x + 1 < shot.width; x++) {
            const uint8_t *a = at(x, y), *b = at(x + 1, y);
            if (!coloured(a) || !coloured(b))
                continue;
            pairs++;
            differ += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
            left = std::min(left, x), right = std::max(right, x + 1);
        }
    return Detail{pairs, pairs ? (double)differ / (double)pairs : 0, left, right};
}

struct Xterm {
    const char *name;
    std::vector<std::string> options;
    std::string notice;   // the line after the prefix
    bool sixels;
    const char *geometry = "80x25";
    int least_width = 0, most_width = 0;  // the picture's span in pixels, when checked
};
void PrintTo(const Xterm &x, std::ostream *os) { *os << x.name; }

class InXterm : public ::testing::TestWithParam<Xterm> {};

TEST_P(InXterm, GetsTheBestPictureItSaysItHas) {
    std::string missing = window_tests::missing_tools();
    if (access(kXterm, X_OK) != 0)
        missing += missing.empty() ? "xterm" : ", xterm";
    if (!missing.empty())
        GTEST_SKIP() << "not installed: " << missing;
    const Xterm &x = GetParam();
    Desktop desktop(1600, 900);
    ASSERT_TRUE(desktop.ok()) << desktop.failure();
    TempDir tmp;
    // Only what xterm sets tells the program about its terminal.
    std::string command = "env -u DISPLAY -u COLORTERM -u TERM_PROGRAM -u TMUX -u STY PSP_EXIT_AFTER=3000 " +
                          shell_quoted(GD_PROGRAM) + " 2>err; echo $? >status";
    std::vector<std::string> args = x.options;
    for (const char *a : {"-xrm", "XTerm*numColorRegisters: 256", "-geometry"})
        args.push_back(a);
    args.insert(args.end(), {std::string(x.geometry) + "+0+0", "-T"});
    args.insert(args.end(), {kTitle, "-e", "/bin/sh", "-c", command});
    Program xterm({desktop.env()}, tmp.dir(), kXterm, args);
    unsigned long id = desktop.find_window(kTitle, 20 * slowdown());
    ASSERT_NE(id, 0u) << "no xterm";
    ASSERT_TRUE(wait_for_file_text(tmp.path("err"), "\n", 20 * slowdown())) << read_file(tmp.path("err"));

    // Once the picture shows, in colour, and its stars have built up the
    // texture (the first are smooth gradients): some 180 frames.
    std::this_thread::sleep_for(std::chrono::duration<double>(3 * slowdown()));
    Png shot;
    Detail d;
    for (int i = 0; i < 100 && d.pairs < 20000; i++)
        if (desktop.grab(id, tmp.path("xterm.png"), shot))
            d = detail(shot);
    EXPECT_GE(d.pairs, 20000) << "no picture";
    if (x.sixels)
        EXPECT_GT(d.differ, 0.3) << "not pixel for pixel";
    else
        EXPECT_LT(d.differ, 1.0 / 6 + 0.02) << "finer than half blocks";
    if (x.most_width) {
        // As wide as it may be, and centred: to a cell of 6 pixels.
        EXPECT_GE(d.right - d.left + 1, x.least_width);
        EXPECT_LE(d.right - d.left + 1, x.most_width);
        EXPECT_LE(std::abs(d.left - (shot.width - 1 - d.right)), 8) << d.left << " to " << d.right;
    }

    ASSERT_TRUE(desktop.press(id, "q"));
    EXPECT_TRUE(wait_for_file_text(tmp.path("status"), "0\n", 20 * slowdown())) << read_file(tmp.path("err"));
    EXPECT_EQ(read_file(tmp.path("err")),
              "gradientdemo: no window (DISPLAY is not set), showing the picture in the terminal\n"
              "gradientdemo: " + x.notice + "\n");
    xterm.wait(20 * slowdown());
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, InXterm,
    ::testing::Values(Xterm{"VT340", {"-ti", "vt340"}, "sixels: the terminal says it has them" + kLargest1000, true},
                      // 213 x 50 cells of 6 x 13 pixels: 1278 pixels wide, and
                      // the picture's 480:272 637 pixels tall is 1124 wide.
                      // xterm takes at most 1000 x 1000: 166 cells of 6.
                      Xterm{"VT340At1280", {"-ti", "vt340"}, "sixels: the terminal says it has them" + kLargest1000,
                            true, "213x50", 980, 996},
                      Xterm{"VT340At1280WithALargerMaximum",
                            {"-ti", "vt340", "-xrm", "XTerm*maxGraphicSize: 2000x2000"},
                            "sixels: the terminal says it has them; images up to 2000x2000 pixels, the largest it takes"
                            "; at most 30 images a second (PSP_TERMINAL_RATE)",
                            true, "213x50", 1100, 1122},
                      // TERM=xterm: 256 colours, as chafa knows it.
                      Xterm{"Plain", {},
                            "symbols (half blocks in 256 colours): the terminal says it has neither kitty graphics "
                            "nor sixels",
                            false}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
