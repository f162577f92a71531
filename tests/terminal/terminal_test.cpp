// The program in a terminal, used as a person would: a tmux pane of a fixed
// size runs it; the test reads the pane back cell by cell, presses keys,
// sends signals, and checks what the shell finds when the program is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <thread>

#include "tests/support/disk.h"
#include "tests/support/png.h"
#include "tests/support/pty_run.h"
#include "tests/support/run.h"
#include "tests/terminal/pane.h"

using namespace testing_support;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 272;
const std::string kHalfBlock = "\u2580";

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }


// The rectangle of picture cells (upper half blocks) on the screen.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

Rect picture_rect(const Screen &screen) {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    for (int y = 0; y < (int)screen.size(); y++)
        for (int x = 0; x < (int)screen[y].size(); x++)
            if (screen[y][x].text == kHalfBlock)
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    return x1 < 0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The mean colour of the screenshot over [x0, x1) x [y0, y1), pixels
// weighted by how much of them the box covers.
void box_mean(const Png &shot, double x0, double x1, double y0, double y1, double out[3]) {
    double sum[3] = {0, 0, 0}, area = 0;
    for (int y = (int)y0; y < (int)std::ceil(y1) && y < shot.height; y++) {
        double wy = std::min(y1, y + 1.0) - std::max(y0, (double)y);
        for (int x = (int)x0; x < (int)std::ceil(x1) && x < shot.width; x++) {
            double w = wy * (std::min(x1, x + 1.0) - std::max(x0, (double)x));
            for (int c = 0; c < 3; c++)
                sum[c] += w * shot.pixels[((size_t)y * shot.width + x) * 3 + c];
            area += w;
        }
    }
    for (int c = 0; c < 3; c++)
        out[c] = sum[c] / area;
}

// How far the cells' colours are from the screenshot shrunk to the
// picture's cells, a cell being the pixel above (its foreground) and the
// pixel below (its background): the largest channel difference of each.
std::vector<double> colour_errors(const Screen &screen, const Rect &r, const Png &shot) {
    std::vector<double> errors;
    double sx = (double)kWidth / r.width, sy = (double)kHeight / (2 * r.height);
    for (int row = 0; row < r.height; row++)
        for (int col = 0; col < r.width; col++) {
            const Cell &cell = screen[r.y + row][r.x + col];
            double top[3], bottom[3], worst = 0;
            box_mean(shot, col * sx, (col + 1) * sx, 2 * row * sy, (2 * row + 1) * sy, top);
            box_mean(shot, col * sx, (col + 1) * sx, (2 * row + 1) * sy, (2 * row + 2) * sy, bottom);
            for (int c = 0; c < 3; c++)
                worst = std::max({worst, std::fabs(cell.fg[c] - top[c]), std::fabs(cell.bg[c] - bottom[c])});
            errors.push_back(worst);
        }
    return errors;
}

class TerminalTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure() && pane_)
            std::cerr << "pane:\n" << pane_->text() << "program's stderr:\n" << err();
    }

    // Starts the program in a pane of columns x rows, as a shell would, with
    // the terminal's modes kept before and after it and its exit status. The
    // pane then stays alive, showing what the program left.
    void start(int columns, int rows, const std::vector<std::string> &settings = {}) {
        std::string env = "env -i PATH=/usr/bin:/bin HOME=" + shell_quoted(tmp_.dir()) +
                          " TERM=tmux-256color COLORTERM=truecolor TSAN_OPTIONS=" GD_TSAN_OPTIONS;
        // The sanitizers' options the test runs with; any other setting is the test's own.
        for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char *v = getenv(name))
                env += " " + shell_quoted(std::string(name) + "=" + v);
        for (const std::string &s : settings)
            env += " " + shell_quoted(s);
        std::string command = "cd " + shell_quoted(tmp_.dir()) + " && stty -g >before; " + env + " " +
                              shell_quoted(GD_PROGRAM) + " 2>err; s=$?; stty -g >after; echo $s >status; exec sleep 600";
        pane_ = std::make_unique<Pane>(tmp_.dir(), columns, rows, command);
    }

    std::string err() const { return read_file(tmp_.path("err")); }

    // The status line, once the program shows one: the line holding the
    // frame count.
    std::string status_line() const {
        std::string text = pane_->text();
        std::smatch m;
        static const std::regex line("[^\n]*frame [0-9]+[^\n]*");
        return std::regex_search(text, m, line) ? m.str() : "";
    }

    long frame() const {
        std::smatch m;
        std::string s = status_line();
        static const std::regex number("frame ([0-9]+)");
        return std::regex_search(s, m, number) ? std::stol(m[1]) : -1;
    }

    // Waits until the status line shows frame at least n.
    bool wait_for_frame(long n, double timeout = 20) {
        return wait_until([&] { return frame() >= n; }, timeout * slowdown());
    }

    // Space, and the status line says paused, with a frame count that
    // stays: one more image may be latched just after the pause.
    void pause() {
        pane_->keys("Space");
        ASSERT_TRUE(wait_until([&] { return status_line().find("paused") != std::string::npos; }, 10 * slowdown()))
            << status_line();
        long last = frame();
        ASSERT_TRUE(wait_until(
            [&] {
                sleep_s(0.3);
                long now = frame();
                return std::exchange(last, now) == now;
            },
            10 * slowdown()));
    }

    // The program's exit status, as the shell saw it, or -1.
    int exit_status() {
        std::string s;
        wait_until([&] { return !(s = read_file(tmp_.path("status"))).empty(); }, 30 * slowdown());
        return s.empty() ? -1 : std::stoi(s);
    }

    // The terminal as the program found it: its modes, the main screen, the cursor.
    void expect_restored() {
        EXPECT_EQ(read_file(tmp_.path("after")), read_file(tmp_.path("before"))) << "stty -g differs";
        EXPECT_EQ(pane_->format("#{alternate_on}"), "0") << "left on the alternate screen";
        EXPECT_EQ(pane_->format("#{cursor_flag}"), "1") << "cursor left hidden";
    }

    TempDir tmp_;
    std::unique_ptr<Pane> pane_;
};

// What the pane shows follows the exit screenshot; s saves the same picture.
TEST_F(TerminalTest, ShowsTheLatchedPictureFittedWithAStatusLineAndSavesIt) {
    start(80, 25, {"PSP_DISPLAY=terminal", "PSP_SCREENSHOT=" + tmp_.path("shot.png")});
    ASSERT_TRUE(wait_for_frame(10));
    std::string status = status_line();
    EXPECT_TRUE(std::regex_search(status, std::regex("^GRADIENTDEMO  frame [0-9]+  ([0-9.]+|-) fps(  drawn [0-9]+/s)?  q/Esc quit  Space pause  s save$")))
        << status;
    pause();
    // The keys as they act now.
    status = status_line();
    EXPECT_TRUE(std::regex_search(status, std::regex("frame [0-9]+  paused  q/Esc quit  Space resume  \\. step  s save$")))
        << status;
    Screen screen = pane_->cells();
    pane_->keys("s");
    ASSERT_TRUE(wait_until([&] { return status_line().find("saved the picture to") != std::string::npos; },
                           10 * slowdown()));
    pane_->keys("F12");
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(tmp_.path("gradientdemo-2.png")); }, 10 * slowdown()))
        << status_line();
    pane_->keys("q");
    EXPECT_EQ(exit_status(), 0) << err();
    expect_restored();

    // As large as fits above the status line at 480:272 with cells twice
    // as tall as wide (tmux tells no pixel size), and centred.
    Rect r = picture_rect(screen);
    EXPECT_EQ(r.width, 80);
    EXPECT_NEAR(r.height, 80.0 * kHeight / kWidth / 2, 1.0);
    EXPECT_LE(std::abs(r.y - (24 - r.height - r.y)), 1) << "top " << r.y << ", height " << r.height;
    ASSERT_LT(r.y + r.height, (int)screen.size());
    // The status line right below the picture (without its title when a
    // loaded machine's terminal got fewer images: "drawn N/s" takes room).
    std::string below = screen[r.y + r.height][0].text;
    EXPECT_TRUE(below == "G" || below == "f") << "no status line right below the picture";

    Png shot, saved;
    ASSERT_TRUE(read_png(tmp_.path("shot.png"), shot));
    for (const char *name : {"gradientdemo-1.png", "gradientdemo-2.png"}) {
        ASSERT_TRUE(read_png(tmp_.path(name), saved)) << "s or F12 saved no " << name;
        EXPECT_EQ(saved.pixels, shot.pixels) << name << " is another picture than the one shown";
    }
    // Each half of a cell is the mean of the pixels its box covers, rounded
    // to 8 bits: within half a level, and a little for the sums' rounding.
    // The picture one cell off is 26 levels off at the median.
    std::vector<double> errors = colour_errors(screen, r, shot);
    std::sort(errors.begin(), errors.end());
    EXPECT_LE(errors.back(), 0.6) << "median " << errors[errors.size() / 2] << ", 95th percentile "
                                  << errors[errors.size() * 95 / 100];
}

TEST_F(TerminalTest, SpaceStopsTheFrameCountAndResumesIt) {
    start(60, 20, {"PSP_DISPLAY=terminal"});
    ASSERT_TRUE(wait_for_frame(5));
    pause();
    long paused_at = frame();
    sleep_s(1);
    EXPECT_EQ(frame(), paused_at) << "frames went on while paused";
    pane_->keys("Space");
    EXPECT_TRUE(wait_for_frame(paused_at + 30)) << status_line();
    EXPECT_EQ(status_line().find("paused"), std::string::npos) << status_line();
    // The rate the status line shows, once a whole second has been counted.
    if (!sanitized_build()) {
        sleep_s(1.2);
        std::smatch m;
        std::string s = status_line();
        ASSERT_TRUE(std::regex_search(s, m, std::regex("([0-9.]+) fps")));
        EXPECT_NEAR(std::stod(m[1]), 59.94, 6) << s;
    }
    pane_->keys("q");
    EXPECT_EQ(exit_status(), 0) << err();
}

// The status line's rate is the display's: images shown per second of
// display time not paused, so never above 59.94. Paused, the line says so
// with no number, through frame steps and storms of them; the stats line at
// exit agrees.
TEST_F(TerminalTest, ShowsTheDisplaysRateAndNoneWhilePaused) {
    start(80, 20, {"PSP_DISPLAY=terminal", "PSP_STATS=1"});
    ASSERT_TRUE(wait_for_frame(5));
    auto rate = [&] {
        std::smatch m;
        std::string s = status_line();
        return std::regex_search(s, m, std::regex("([0-9.]+) fps")) ? std::stod(m[1]) : -1.0;
    };
    const double most = 60000.0 / 1001 + 0.005;
    for (int round = 0; round < 3; round++) {
        pause();
        long at = frame();
        pane_->keys(std::string(20, '.'));  // twenty steps in one read
        EXPECT_TRUE(wait_for_frame(at + 20)) << status_line();
        for (int i = 0; i < 10; i++) {
            pane_->keys(".");
            sleep_s(0.02);
        }
        EXPECT_TRUE(wait_for_frame(at + 30)) << status_line();
        // A second counted while paused shows no rate either.
        sleep_s(1.2);
        EXPECT_TRUE(std::regex_search(status_line(), std::regex("frame [0-9]+  paused  "))) << status_line();
        EXPECT_EQ(status_line().find("fps"), std::string::npos) << status_line();
        pane_->keys("Space");
        sleep_s(0.3);
    }
    // Once a whole second has been counted since the last pause (a loaded
    // machine may draw the line later).
    double shown = -1;
    for (int i = 0; i < 100 && (shown = rate()) < 0; i++)
        sleep_s(0.1 * slowdown());
    EXPECT_GT(shown, sanitized_build() ? 0.0 : 30.0) << status_line();
    EXPECT_LE(shown, most) << status_line();
    pane_->keys("q");
    EXPECT_EQ(exit_status(), 0) << err();
    std::smatch m;
    std::string e = err();
    ASSERT_TRUE(std::regex_search(e, m, std::regex("([0-9]+) frames in [0-9.]+ s \\(not counting [0-9.]+ s paused\\), "
                                                   "([0-9.]+) fps")))
        << e;
    EXPECT_LE(std::stod(m[2]), most) << e;
}

TEST_F(TerminalTest, PeriodAndRightLetExactlyOneFrameThroughWhilePaused) {
    start(60, 20, {"PSP_DISPLAY=terminal"});
    ASSERT_TRUE(wait_for_frame(5));
    pause();
    long frame_now = frame();
    for (const char *key : {".", "Right"}) {
        pane_->keys(key);
        frame_now++;
        EXPECT_TRUE(wait_for_frame(frame_now)) << key << ": " << status_line();
        sleep_s(0.5);
        EXPECT_EQ(frame(), frame_now) << key << ": not one frame a step";
    }
    pane_->keys("q");
    EXPECT_EQ(exit_status(), 0) << err();
}

// Every way out leaves the terminal as it was.
struct WayOut {
    const char *name;
    std::vector<std::string> settings;
    std::vector<const char *> keys;  // tmux key names, sent in turn
    int signal;                      // else sent to the program
    int status;                      // as the shell reports it
};
void PrintTo(const WayOut &w, std::ostream *os) { *os << w.name; }

class TerminalWayOut : public TerminalTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(TerminalWayOut, RestoresTheTerminal) {
    const WayOut &w = GetParam();
    std::vector<std::string> settings = w.settings;
    settings.push_back("PSP_DISPLAY=terminal");
    settings.push_back("PSP_TRACE=" + tmp_.path("trace.txt"));
    start(40, 12, settings);
    if (w.status != 2) {
        ASSERT_TRUE(wait_for_frame(3));
        EXPECT_EQ(pane_->format("#{alternate_on}"), "1");
    }
    for (const char *key : w.keys) {
        pane_->keys(key);
        // The first Ctrl-C is taken as a request before the second comes.
        ASSERT_TRUE(wait_until([&] { return read_file(tmp_.path("trace.txt")).find("exit request") != std::string::npos; },
                               10 * slowdown()));
    }
    if (w.signal)
        kill(pane_->child(), w.signal);
    EXPECT_EQ(exit_status(), w.status) << err();
    expect_restored();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalWayOut,
    ::testing::Values(WayOut{"q", {}, {"q"}, 0, 0}, WayOut{"Esc", {}, {"Escape"}, 0, 0},
                      // Read as a key in raw mode, and raised as the signal.
                      WayOut{"CtrlC", {}, {"C-c"}, 0, 0}, WayOut{"SIGTERM", {}, {}, SIGTERM, 0},
                      WayOut{"SIGHUP", {}, {}, SIGHUP, 0},
                      // The exit callback's thread has ended, so the callback
                      // can never run: Ctrl-C ends the program as with none.
                      // (A second Ctrl-C: TerminalStalled.)
                      WayOut{"CallbackThreadEnded", {"PSP_FAIL=sceKernelSleepThreadCB"}, {"C-c"}, 0, 0},
                      // A signal whose default ends the process at once.
                      WayOut{"SIGUSR1", {}, {}, SIGUSR1, 128 + SIGUSR1},
                      WayOut{"BadSetting", {"PSP_TERMINAL_RATE=99"}, {}, 0, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// Terminals too small for a picture still get one that fits, and a status
// line that does not wrap; the keys still work.
struct Size {
    int columns, rows;
};
class TerminalSize : public TerminalTest, public ::testing::WithParamInterface<Size> {};

TEST_P(TerminalSize, FitsThePictureAndTheStatusLine) {
    Size s = GetParam();
    start(s.columns, s.rows, {"PSP_DISPLAY=terminal"});
    ASSERT_TRUE(wait_until([&] { return picture_rect(pane_->cells()).width > 0; }, 20 * slowdown()));
    sleep_s(0.2);
    Screen screen = pane_->cells();
    Rect r = picture_rect(screen);
    EXPECT_LE(r.x + r.width, s.columns);
    EXPECT_LE(r.y + r.height, std::max(s.rows - 1, 1));
    if (s.rows > 1) {
        // The status line right below, cut short before the last column so
        // that it never wraps.
        ASSERT_LT(r.y + r.height, (int)screen.size());
        std::string line;
        for (const Cell &c : screen[r.y + r.height])
            line += c.text;
        line.erase(line.find_last_not_of(' ') + 1);
        // Short of room, without the title.
        std::string start = s.columns >= 80 ? "GRADIENTDEMO  frame " : "frame ";
        EXPECT_EQ(line.substr(0, start.size()), start.substr(0, s.columns - 1)) << line;
        EXPECT_LT((int)line.size(), s.columns) << line;
    }
    pane_->keys("q");
    EXPECT_EQ(exit_status(), 0) << err();
    expect_restored();
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalSize,
                         ::testing::Values(Size{1, 1}, Size{2, 2}, Size{12, 3}, Size{200, 4}, Size{6, 40}),
                         [](const auto &info) {
                             return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

TEST_F(TerminalTest, FollowsResizes) {
    start(80, 25, {"PSP_DISPLAY=terminal"});
    ASSERT_TRUE(wait_for_frame(3));
    for (Size s : {Size{40, 30}, Size{120, 20}}) {
        pane_->resize(s.columns, s.rows);
        // The picture at its new size: as wide as the pane, or as tall as it
        // less the status line.
        auto fits = [&] {
            Rect r = picture_rect(pane_->cells());
            double want_height = (double)r.width * kHeight / kWidth / 2;
            return r.x + r.width <= s.columns && r.y + r.height < s.rows &&
                   (r.width == s.columns || r.height == s.rows - 1) && std::fabs(r.height - want_height) <= 1;
        };
        EXPECT_TRUE(wait_until(fits, 10 * slowdown())) << s.columns << "x" << s.rows << "\n" << pane_->text();
    }
    pane_->keys("q");
    EXPECT_EQ(exit_status(), 0) << err();
}

// Ctrl-Z in a shell with job control: the shell gets its terminal back
// while the program is stopped, and fg gives the program the picture again.
TEST_F(TerminalTest, CtrlZGivesTheTerminalBackUntilFg) {
    pane_ = std::make_unique<Pane>(tmp_.dir(), 60, 20,
                                   "env -i PATH=/usr/bin:/bin TERM=tmux-256color HOME=" + shell_quoted(tmp_.dir()) +
                                       " bash --norc --noprofile -i");
    pane_->keys("cd " + shell_quoted(tmp_.dir()) + " && PSP_DISPLAY=terminal " + shell_quoted(GD_PROGRAM) + " 2>err");
    pane_->keys("Enter");
    ASSERT_TRUE(wait_for_frame(3));
    long stopped_at = frame();
    pane_->keys("C-z");
    EXPECT_TRUE(wait_until([&] { return pane_->text().find("Stopped") != std::string::npos; }, 10 * slowdown()))
        << pane_->text();
    EXPECT_EQ(pane_->format("#{alternate_on}"), "0");
    EXPECT_EQ(pane_->format("#{cursor_flag}"), "1");
    pane_->keys("fg");
    pane_->keys("Enter");
    EXPECT_TRUE(wait_until([&] { return pane_->format("#{alternate_on}") == "1" && frame() > stopped_at; },
                           10 * slowdown()));
    pane_->keys("q");
    // Typed once the program has let go of the terminal, so that the shell reads it.
    EXPECT_TRUE(wait_until([&] { return pane_->text().find("bash") != std::string::npos; }, 10 * slowdown()));
    pane_->keys("echo $? >status");
    pane_->keys("Enter");
    EXPECT_EQ(exit_status(), 0) << err();
    EXPECT_EQ(pane_->format("#{alternate_on}"), "0");
    EXPECT_EQ(pane_->format("#{cursor_flag}"), "1");
}

// With no desktop, a terminal on stdin and stdout is the default, and says so.
TEST_F(TerminalTest, IsTheDefaultWithoutADesktop) {
    start(80, 25);
    ASSERT_TRUE(wait_for_frame(3));
    pane_->keys("q");
    EXPECT_EQ(exit_status(), 0);
    // tmux answers the device attributes without sixels; it would take the
    // kitty query for the pane's title, so that is not sent.
    EXPECT_EQ(err(), "gradientdemo: no window (DISPLAY is not set), showing the picture in the terminal\n"
                     "gradientdemo: symbols (half blocks in 24-bit colour): the terminal says it has no sixels\n");
    EXPECT_EQ(pane_->format("#{pane_title}").find("Gi="), std::string::npos) << pane_->format("#{pane_title}");
}

// In a narrow terminal, the path of a saved picture loses its middle, or
// the line its middle: the file's name stays, and the line fits.
class TerminalNarrow : public TerminalTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalNarrow, KeepsTheSavedPicturesName) {
    int columns = GetParam();
    start(columns, 12, {"PSP_DISPLAY=terminal"});
    ASSERT_TRUE(wait_for_frame(3));
    pane_->keys("s");
    std::string line;
    ASSERT_TRUE(wait_until([&] { return (line = status_line()).find("\u2026") != std::string::npos; },
                           10 * slowdown()))
        << line;
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(line.substr(0, 6), "frame ") << line;
    const std::string name = "/gradientdemo-1.png\"";
    ASSERT_GE(line.size(), name.size());
    EXPECT_EQ(line.substr(line.size() - name.size()), name) << line;
    // In columns: the ellipsis is one, of three bytes.
    EXPECT_EQ((int)line.size() - 2, columns - 1) << line;
    pane_->keys("q");
    EXPECT_EQ(exit_status(), 0) << err();
    EXPECT_TRUE(std::filesystem::exists(tmp_.path("gradientdemo-1.png")));
}

// 50: the message's words go too; 75: the path's folders alone.
INSTANTIATE_TEST_SUITE_P(Columns, TerminalNarrow, ::testing::Values(50, 75),
                         [](const auto &info) { return std::to_string(info.param) + "Columns"; });

// A terminal that takes nothing (nobody reads it: a stalled ssh link) never
// slows the program; every way out still ends it and gives the terminal its
// modes back.
struct Stall {
    const char *name;
    std::vector<int> signals;  // sent in turn, a moment apart
    int status;                // exit status, or 128 + the signal that ended it
};
void PrintTo(const Stall &c, std::ostream *os) { *os << c.name; }

class TerminalStalled : public ::testing::TestWithParam<Stall> {};

TEST_P(TerminalStalled, NeverSlowsTheProgramAndGetsItsModesBack) {
    const Stall &c = GetParam();
    winsize ws{};
    ws.ws_col = 200, ws.ws_row = 60;
    PtyRun run({"TERM=xterm-256color", "COLORTERM=truecolor", "PSP_DISPLAY=terminal", "PSP_STATS=1"}, ws);
    ASSERT_TRUE(run.ok());
    const double seconds = 2;
    sleep_s(seconds);
    for (int sig : c.signals) {
        run.signal(sig);
        sleep_s(0.3);
    }
    int status = run.wait(20 * slowdown());
    std::string err = run.err();
    ASSERT_NE(status, -1) << "the program hung on a stalled terminal\n" << err;
    EXPECT_EQ(status, c.status) << err;
    run.expect_modes_back();
    if (c.status == 0) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex("([0-9]+) frames in"))) << err;
        if (!sanitized_build()) {
            EXPECT_GT(std::stol(m[1]), 0.8 * seconds * 59.94) << err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalStalled,
                         ::testing::Values(Stall{"SIGTERM", {SIGTERM}, 0},
                                           // The first starts the way out, which waits
                                           // for the terminal; the second ends it at once.
                                           Stall{"SecondCtrlC", {SIGINT, SIGINT}, 130},
                                           Stall{"SIGUSR1", {SIGUSR1}, 128 + SIGUSR1}),
                         [](const auto &info) { return std::string(info.param.name); });

// Signals while the terminal is asked at start (its echo and line editing
// off) and does not answer: a crash, a signal whose default ends the
// process, a second Ctrl-C; each gives the modes back.
struct Asked {
    const char *name;
    std::vector<int> signals;  // sent in turn, 10 ms apart
    int status;
};
void PrintTo(const Asked &c, std::ostream *os) { *os << c.name; }

class TerminalAsked : public ::testing::TestWithParam<Asked> {};

TEST_P(TerminalAsked, GetsItsModesBackOnEveryWayOut) {
    const Asked &c = GetParam();
    winsize ws{};
    ws.ws_col = 80, ws.ws_row = 25;
    PtyRun run({"TERM=xterm-256color", "PSP_DISPLAY=terminal"}, ws);
    ASSERT_TRUE(run.ok());
    // The questions go out once the modes are changed.
    std::string out = run.read_for(20 * slowdown(), "\033[c");
    ASSERT_NE(out.find("\033[c"), std::string::npos) << "not asked";
    for (size_t i = 0; i < c.signals.size(); i++) {
        if (i > 0)
            sleep_s(0.01);
        run.signal(c.signals[i]);
    }
    int status = run.wait(20 * slowdown());
    ASSERT_NE(status, -1) << run.err();
    run.expect_modes_back();
    // The sanitizers take a fault for their own report.
    if (!(sanitized_build() && c.signals[0] == SIGSEGV)) {
        EXPECT_EQ(status, c.status) << run.err();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalAsked,
                         ::testing::Values(Asked{"SIGSEGV", {SIGSEGV}, 128 + SIGSEGV},
                                           Asked{"SIGABRT", {SIGABRT}, 128 + SIGABRT},
                                           Asked{"SIGQUIT", {SIGQUIT}, 128 + SIGQUIT},
                                           Asked{"SIGUSR1", {SIGUSR1}, 128 + SIGUSR1},
                                           Asked{"TwoCtrlC", {SIGINT, SIGINT}, 128 + SIGINT}),
                         [](const auto &info) { return std::string(info.param.name); });

// The picture each terminal gets: what it answers when asked at start (the
// kitty graphics query, then its device attributes), else what chafa tells
// from the environment, or what PSP_TERMINAL asks for; said in one line at
// start. Image after image goes out in that protocol alone; the way out
// still leaves the terminal as it was.
const char *const kKittyImage = "\033_Ga=T";
const char *const kSixelImage = "\033P0;1;0q";
const char *const kITerm2Image = "\033]1337;File=";
const char *const kProtocols[] = {kKittyImage, kSixelImage, kITerm2Image, "\u2580"};
const std::string kAsked = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[?2;1;0S\033[?2;4;0S\033[c";

struct Graphics {
    const char *name;
    std::vector<std::string> env;
    std::string answer;        // what the terminal answers, ahead of time; empty: nothing
    const char *image_starts;  // how each image begins: one of kProtocols
    std::string notice;        // the line after the prefix
    bool asks = true;          // whether the program asks the terminal
    const char *size = nullptr;  // where it says its size in pixels, or nullptr
    int max_width = 0;           // the widest it may be
    std::vector<std::string> args = {};  // the settings given as flags
    unsigned short columns = 80, rows = 25;  // the terminal's cells, of 10 x 20 pixels
};
void PrintTo(const Graphics &g, std::ostream *os) { *os << g.name; }

// Bytes as a failure message shows them: control bytes in hex.
std::string printable(const std::string &bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        s += c < 0x20 || c == 0x7f ? hex : std::string(1, (char)c);
    }
    return s;
}

long occurrences(const std::string &text, const std::string &what) {
    long n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

class TerminalGraphics : public ::testing::TestWithParam<Graphics> {};

TEST_P(TerminalGraphics, SendsEachImageInTheTerminalsProtocol) {
    const Graphics &g = GetParam();
    std::vector<std::string> env = g.env;
    env.push_back("PSP_DISPLAY=terminal");
    // A terminal that tells its cells' size in pixels: 10 x 20.
    winsize ws{};
    ws.ws_col = g.columns, ws.ws_row = g.rows, ws.ws_xpixel = g.columns * 10, ws.ws_ypixel = g.rows * 20;
    PtyRun run(env, ws, g.answer, g.args);
    ASSERT_TRUE(run.ok());
    std::string out = run.read_for(1.5 * slowdown());
    run.type("q");
    EXPECT_EQ(run.wait(20 * slowdown(), true), 0) << run.err();
    run.expect_modes_back();
    std::string err = run.err();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "gradientdemo: " + g.notice + "\n") << err;
    // Asked before anything is drawn, or not at all.
    size_t asked = out.find(kAsked), drawn = out.find("\033[?1049h");
    if (g.asks)
        EXPECT_LT(asked, drawn) << "not asked before the picture";
    else
        EXPECT_EQ(asked, std::string::npos) << "asked, though PSP_TERMINAL says";
    for (const char *protocol : kProtocols) {
        if (protocol == g.image_starts)
            EXPECT_GE(occurrences(out, protocol), 2) << printable(out.substr(0, 300));
        else
            EXPECT_EQ(occurrences(out, protocol), 0) << "also " << printable(protocol);
    }
    EXPECT_NE(out.find("GRADIENTDEMO  frame"), std::string::npos) << "no status line";
    std::smatch m;
    if (g.size) {
        ASSERT_TRUE(std::regex_search(out, m, std::regex(g.size))) << out.substr(0, 300);
        EXPECT_LE(std::stoi(m[1]), g.max_width) << m.str();
        EXPECT_LE(std::stoi(m[2]), kHeight * g.max_width / kWidth + 1) << m.str();
    }
}

const std::string kAtMost30 = "; at most 30 images a second (PSP_TERMINAL_RATE)";
const std::string kNoAnswer = "the terminal did not answer in 100 ms, and ";
const std::string kUnsaid = "; images up to 1000x1000 pixels (the terminal did not say its largest)";
const char *const kSixelSize = "\033P0;1;0q\"1;1;([0-9]+);([0-9]+)";

INSTANTIATE_TEST_SUITE_P(
    Protocols, TerminalGraphics,
    // Kitty scales the image to its cells: never sent larger than the LCD.
    // Sixels are shown pixel for pixel: at most 80 cells of 10, and no more
    // than the terminal takes.
    ::testing::Values(
        Graphics{"KittyAnswers", {"TERM=xterm-256color"}, "\033_Gi=31;OK\033\\\033[?62;22c", kKittyImage,
                 "kitty: the terminal says it has kitty graphics" + kAtMost30, true,
                 "\033_Ga=T,f=32,s=([0-9]+),v=([0-9]+)", kWidth},
        Graphics{"SixelsAnswered", {"TERM=xterm-256color"}, "\033[?63;1;2;4;6;9;15;16;22;28c", kSixelImage,
                 "sixels: the terminal says it has them" + kUnsaid + kAtMost30, true, kSixelSize, 800},
        // As large as the terminal takes, which is less than its cells.
        Graphics{"SixelsAnsweredWithTheirLargest", {"TERM=xterm-256color"}, "\033[?2;0;400;300S\033[?63;4c",
                 kSixelImage,
                 "sixels: the terminal says it has them; images up to 400x300 pixels, the largest it takes" +
                     kAtMost30,
                 true, kSixelSize, 400},
        // 1000 x 1000 at most when it does not say, however large its cells.
        Graphics{"SixelsUnsaidInAWideTerminal", {"TERM=xterm-256color"}, "\033[?63;4c", kSixelImage,
                 "sixels: the terminal says it has them" + kUnsaid + kAtMost30, true, kSixelSize, 1000, {}, 200,
                 60},
        // Kitty's answer is no, and no sixels: whatever TERM says.
        Graphics{"NeitherAnswered", {"TERM=xterm-kitty", "COLORTERM=truecolor"},
                 "\033_Gi=31;ENOTSUPPORTED:no graphics\033\\\033[?62;22c", "\u2580",
                 "symbols (half blocks in 24-bit colour): the terminal says it has neither kitty graphics nor sixels"},
        // No terminal says it has iTerm2 images: the environment tells.
        Graphics{"ITerm2Answered", {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, "\033[?62;4c", kITerm2Image,
                 "iterm: TERM=xterm-256color TERM_PROGRAM=iTerm.app has iTerm2 images (the terminal cannot be "
                 "asked)" + kAtMost30},
        // No answer: the environment tells.
        Graphics{"KittyByTerm", {"TERM=xterm-kitty"}, "", kKittyImage,
                 "kitty: " + kNoAnswer + "TERM=xterm-kitty has them" + kAtMost30, true,
                 "\033_Ga=T,f=32,s=([0-9]+),v=([0-9]+)", kWidth},
        Graphics{"SixelsByTerm", {"TERM=foot"}, "", kSixelImage,
                 "sixels: " + kNoAnswer + "TERM=foot has them" + kUnsaid + kAtMost30, true, kSixelSize, 800},
        Graphics{"ITerm2ByTerm", {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, "", kITerm2Image,
                 "iterm: " + kNoAnswer + "TERM=xterm-256color TERM_PROGRAM=iTerm.app has them" + kAtMost30},
        Graphics{"SymbolsByTerm", {"TERM=xterm-256color"}, "", "\u2580",
                 "symbols (half blocks in 24-bit colour): " + kNoAnswer + "TERM=xterm-256color has no graphics"},
        // Asked for: the terminal is not asked, and gets them whatever it says.
        Graphics{"SixelsAskedFor", {"TERM=xterm-256color", "PSP_TERMINAL=sixels"}, "\033[?62;22c", kSixelImage,
                 "sixels: asked for with PSP_TERMINAL=sixels" + kUnsaid + kAtMost30, false},
        Graphics{"SymbolsAskedFor", {"TERM=xterm-kitty", "PSP_TERMINAL=symbols", "PSP_TERMINAL_RATE=20"},
                 "\033_Gi=31;OK\033\\\033[?62;4c", "\u2580",
                 "symbols (half blocks in 24-bit colour): asked for with PSP_TERMINAL=symbols; at most 20 images a "
                 "second (PSP_TERMINAL_RATE=20)",
                 false},
        // The line names the settings as they were given.
        Graphics{"SixelsAskedForWithFlags", {"TERM=xterm-256color"}, "\033[?62;22c", kSixelImage,
                 "sixels: asked for with --terminal=sixels" + kUnsaid + "; at most 10 images a second "
                 "(--terminal-rate=10)", false,
                 nullptr, 0, {"--terminal=sixels", "--terminal-rate=10"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A terminal that never answers (an ssh link that drops them, a terminal
// that knows no such query) holds the start up by the time given to it
// alone; answers that come later are no keys.
TEST(TerminalUnanswered, StartsWithinTheTimeAndTakesLateAnswersForNoKeys) {
    winsize ws{};
    ws.ws_col = 80, ws.ws_row = 25;
    PtyRun run({"TERM=xterm-256color", "PSP_DISPLAY=terminal"}, ws);
    ASSERT_TRUE(run.ok());
    std::string out = run.read_for(20 * slowdown(), "\033[?1049h");
    double shown_at = run.age();
    ASSERT_NE(out.find("\033[?1049h"), std::string::npos) << "no picture";
    EXPECT_NE(out.find(kAsked), std::string::npos) << "not asked";
    // The program alone starts within a few milliseconds.
    EXPECT_LT(shown_at, 0.1 + 1.0 * slowdown());
    run.type("\033_Gi=31;OK\033\\\033[?62;4c");
    out = run.read_for(1.0);
    EXPECT_TRUE(run.running()) << "a late answer taken for Esc";
    EXPECT_GE(occurrences(out, "\033[?2026h"), 2) << "the picture stopped";
    run.type("q");
    EXPECT_EQ(run.wait(20 * slowdown(), true), 0) << run.err();
    run.expect_modes_back();
}

// Answers that come late and slowly, a byte every 50 ms, are skipped whole:
// none of their bytes is a key (q and Esc quit, s and S save a picture).
struct Late {
    const char *name;
    std::string answer;
};
void PrintTo(const Late &l, std::ostream *os) { *os << l.name; }

class TerminalLateAnswer : public ::testing::TestWithParam<Late> {};

TEST_P(TerminalLateAnswer, IsNoKeysHoweverSlowlyItComes) {
    TempDir tmp;
    winsize ws{};
    ws.ws_col = 80, ws.ws_row = 25;
    PtyRun run({"TERM=xterm-256color", "PSP_DISPLAY=terminal"}, ws, "", {}, tmp.dir());
    ASSERT_TRUE(run.ok());
    ASSERT_NE(run.read_for(20 * slowdown(), "\033[?1049h").find("\033[?1049h"), std::string::npos) << "no picture";
    for (char c : GetParam().answer) {
        run.type(std::string(1, c));
        run.read_for(0.05);
    }
    run.read_for(0.5);
    EXPECT_TRUE(run.running()) << "a byte of the answer quit";
    EXPECT_TRUE(files_in(tmp.dir()).empty()) << "a byte of the answer saved a picture";
    run.type("q");
    EXPECT_EQ(run.wait(20 * slowdown(), true), 0) << run.err();
    run.expect_modes_back();
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalLateAnswer,
                         // Their keys come more than a second after their start.
                         ::testing::Values(Late{"OscEndedByBel", "\033]11;rgb:0000/0000/0000/q/s\a"},
                                           Late{"OscEndedBySt", "\033]10;rgb:0000/0000/0000/qs\033\\"},
                                           Late{"KittyReply", "\033_Gi=31;ENOTSUPPORTED:qs\033\\"},
                                           Late{"DeviceControlString", "\033P1+r696e646e3d71=71s\033\\"},
                                           Late{"ControlSequence", "\033[?2;0;1000000;1000000S"}),
                         [](const auto &info) { return std::string(info.param.name); });

// s with thousands of names taken: the picture is encoded once and takes the
// first free name, and q right after it is answered as ever. (Encoded anew
// for each name taken, 3000 names took half a minute.)
TEST(TerminalSave, WithThousandsOfNamesTakenTakesTheNextAtOnce) {
    TempDir tmp;
    const int taken = 3000;
    for (int n = 1; n <= taken; n++)
        std::ofstream(tmp.path("gradientdemo-" + std::to_string(n) + ".png"));
    winsize ws{};
    ws.ws_col = 80, ws.ws_row = 25;
    PtyRun run({"TERM=xterm-256color", "PSP_DISPLAY=terminal"}, ws, "", {}, tmp.dir());
    ASSERT_TRUE(run.ok());
    ASSERT_NE(run.read_for(20 * slowdown(), "\033[?1049h").find("\033[?1049h"), std::string::npos) << "no picture";
    run.type("sq");
    EXPECT_EQ(run.wait(10 * slowdown(), true), 0) << run.err();
    Png saved;
    EXPECT_TRUE(read_png(tmp.path("gradientdemo-" + std::to_string(taken + 1) + ".png"), saved));
    EXPECT_EQ(files_in(tmp.dir()).size(), (size_t)taken + 1) << "a temporary file is left";
}

// Keys typed as the terminal answers are keys: q among the answers quits.
struct Typed {
    const char *name;
    std::string typed;
};
void PrintTo(const Typed &t, std::ostream *os) { *os << t.name; }

class TerminalTypedAhead : public ::testing::TestWithParam<Typed> {};

TEST_P(TerminalTypedAhead, KeepsTheKeys) {
    winsize ws{};
    ws.ws_col = 80, ws.ws_row = 25;
    PtyRun run({"TERM=xterm-256color", "PSP_DISPLAY=terminal"}, ws, GetParam().typed);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.wait(20 * slowdown(), true), 0) << run.err();
    run.expect_modes_back();
    std::string err = run.err();
    EXPECT_NE(err.find("gradientdemo: kitty: the terminal says it has kitty graphics"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalTypedAhead,
                         ::testing::Values(Typed{"Before", "q\033_Gi=31;OK\033\\\033[?62;4c"},
                                           Typed{"Between", "\033_Gi=31;OK\033\\q\033[?62;4c"},
                                           Typed{"After", "\033_Gi=31;OK\033\\\033[?62;4cq"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The images the terminal is sent a second: capped for graphics, and as
// PSP_TERMINAL_RATE says; the display keeps its pace whatever the cap.
struct Rate {
    const char *name;
    std::vector<std::string> env;
    double most;   // images a second at most
    double least;  // and at least, in the optimized build
};
void PrintTo(const Rate &r, std::ostream *os) { *os << r.name; }

class TerminalRate : public ::testing::TestWithParam<Rate> {};

TEST_P(TerminalRate, CapsTheImagesNotTheDisplay) {
    const Rate &r = GetParam();
    std::vector<std::string> env = r.env;
    for (const char *s : {"TERM=xterm-256color", "PSP_DISPLAY=terminal", "PSP_STATS=1"})
        env.push_back(s);
    winsize ws{};
    ws.ws_col = 80, ws.ws_row = 25, ws.ws_xpixel = 800, ws.ws_ypixel = 500;
    PtyRun run(env, ws, "\033[?62;c");
    ASSERT_TRUE(run.ok());
    run.read_for(20 * slowdown(), "\033[?1049h");
    const double seconds = 3;
    long images = occurrences(run.read_for(seconds), "\033[?2026h");
    run.type("q");
    EXPECT_EQ(run.wait(20 * slowdown(), true), 0) << run.err();
    EXPECT_LE(images, r.most * seconds + 2);
    std::string err = run.err();
    if (!sanitized_build()) {
        EXPECT_GE(images, r.least * seconds) << err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex("([0-9.]+) fps"))) << err;
        EXPECT_NEAR(std::stod(m[1]), 59.94, 1) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRate,
    // The least is loose: encoding sixels takes a loaded core most of its
    // time, and a cap gone wrong (one image a second, none) still shows.
    ::testing::Values(Rate{"Sixels", {"PSP_TERMINAL=sixels"}, 30, 5},
                      Rate{"SixelsAtTen", {"PSP_TERMINAL=sixels", "PSP_TERMINAL_RATE=10"}, 10, 4},
                      Rate{"SymbolsAtFifteen", {"PSP_TERMINAL_RATE=15"}, 15, 6},
                      // Symbols get every image the display shows.
                      Rate{"Symbols", {}, 60, 20}),
    [](const auto &info) { return std::string(info.param.name); });

// Terminals of the largest size a terminal can tell, in cells or in a cell's
// pixels: the picture fits within the LCD's pixels, and the program runs as
// ever.
struct Huge {
    const char *name;
    winsize ws;
    std::vector<std::string> env;
};
void PrintTo(const Huge &h, std::ostream *os) { *os << h.name; }

class TerminalHuge : public ::testing::TestWithParam<Huge> {};

TEST_P(TerminalHuge, ShowsThePictureAndQuitsAsEver) {
    const Huge &h = GetParam();
    std::vector<std::string> env = h.env;
    env.insert(env.end(), {"TERM=xterm-256color", "PSP_DISPLAY=terminal"});
    PtyRun run(env, h.ws);
    ASSERT_TRUE(run.ok());
    std::string out = run.read_for(20 * slowdown(), "GRADIENTDEMO  frame");
    EXPECT_NE(out.find("GRADIENTDEMO  frame"), std::string::npos) << "no status line";
    run.type("q");
    EXPECT_EQ(run.wait(20 * slowdown(), true), 0) << run.err();
    run.expect_modes_back();
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalHuge,
                         ::testing::Values(Huge{"SymbolsInTheMostCells", {65535, 65535, 0, 0}, {}},
                                           Huge{"KittyInTheMostCells", {65535, 65535, 0, 0}, {"PSP_TERMINAL=kitty"}},
                                           Huge{"KittyInTheLargestCells", {24, 80, 65535, 65535}, {"PSP_TERMINAL=kitty"}},
                                           Huge{"ITerm2InTheMostCells", {65535, 65535, 65535, 65535},
                                                {"PSP_TERMINAL=iterm"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// TERM and TERM_PROGRAM are shown escaped in the line that names the
// picture: none of their bytes reaches the terminal as a control.
TEST(TerminalEnvironment, IsEscapedInTheStartLine) {
    winsize ws{};
    ws.ws_col = 80, ws.ws_row = 25;
    PtyRun run({"TERM=xterm\033]2;title\a", "TERM_PROGRAM=a\033[31mb", "PSP_DISPLAY=terminal"}, ws);
    ASSERT_TRUE(run.ok());
    run.read_for(20 * slowdown(), "\033[?1049h");
    run.type("q");
    EXPECT_EQ(run.wait(20 * slowdown(), true), 0) << run.err();
    std::string err = run.err();
    EXPECT_EQ(err.find('\033'), std::string::npos) << printable(err);
    EXPECT_NE(err.find("TERM=\"xterm\\x1b]2;title\\x07\" TERM_PROGRAM=\"a\\x1b[31mb\""), std::string::npos) << err;
}

// Asked for without a terminal, as in CI or a pipe: one line, status 2.
TEST(TerminalUnavailable, SaysWhyInOneLine) {
    Exit e = run_program({"PSP_DISPLAY=terminal"}, 30 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.err, "gradientdemo: cannot open a terminal: stdin is not a terminal\n");
}

}  // namespace
