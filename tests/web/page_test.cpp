// The page in a real browser, as a user meets it: its picture, its keys,
// quitting, and its settings from the address.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/support/names.h"
#include "tests/support/run.h"
#include "tests/web/browser.h"

using namespace web_test;

namespace {

const char *const kLines = "document.getElementById('lines').textContent";
const char *const kTrace = "document.getElementById('trace').textContent";

// The frame count in the title, "GRADIENTDEMO - frame 12 - 59.94 fps".
long title_frame(Browser &b) {
    std::string title = b.eval("document.title");
    std::smatch m;
    if (!std::regex_search(title, m, std::regex("frame ([0-9]+)")))
        throw std::runtime_error("no frame in the title \"" + title + "\"");
    return std::stol(m[1]);
}

// The page with fast vblanks, exit-after=N: the shot is the picture after N
// frames, the oracle's byte for byte.
class PagePicture : public ::testing::TestWithParam<int> {};

TEST_P(PagePicture, IsTheOraclesPictureAfterNFrames) {
    Server server;
    Browser b;
    int frames = GetParam();
    b.open(server.url("exit-after=" + std::to_string(frames) + "&vblank=fast"));
    ASSERT_EQ(ended_status(b), 0) << b.eval(kLines);
    EXPECT_EQ(b.eval("document.title"), "GRADIENTDEMO - ended at frame " + std::to_string(frames));
    expect_oracle_picture(png_of_data_url(b.eval("document.getElementById('shot').src")), frames);
}

INSTANTIATE_TEST_SUITE_P(Frames, PagePicture, ::testing::Values(1, 2, 60),
                         [](const auto &info) { return std::to_string(info.param) + "Frames"; });

// The canvas at a whole number of device pixels per LCD pixel, the largest
// that fits, or scaled down where not even one fits.
struct Screen {
    int width, height;
    double ratio;
    const char *canvas;  // its CSS width x height, to a tenth (layout keeps 1/64 px)
};
class PageScale : public ::testing::TestWithParam<Screen> {};

TEST_P(PageScale, IsTheLargestWholeStepOfDevicePixelsThatFits) {
    Server server;
    Browser b;
    Screen s = GetParam();
    b.open(server.url(""));
    b.wait(30, "/frame [0-9]/.test(document.title)");
    b.screen(s.width, s.height, s.ratio);
    std::string size = "(() => { const r = document.getElementById('lcd').getBoundingClientRect(); "
                       "return r.width.toFixed(1) + 'x' + r.height.toFixed(1); })()";
    b.wait(10, size + " === '" + s.canvas + "'");
    EXPECT_EQ(b.eval(size), s.canvas);
}

INSTANTIATE_TEST_SUITE_P(Screens, PageScale,
                         ::testing::Values(Screen{1000, 800, 1, "960.0x544.0"},    // x2
                                           Screen{390, 844, 3, "320.0x181.3"},    // a phone's: 2 of its pixels
                                           Screen{1920, 1080, 1, "1440.0x816.0"}, // x3
                                           Screen{300, 600, 1, "284.0x160.9"}),   // less than one
                         [](const auto &info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    "_Ratio" + std::to_string((int)info.param.ratio);
                         });

// Space holds the program, . and Right let one frame through each, s saves
// the picture shown, Space lets it go again.
TEST(PageKeys, PauseStepSaveAndResume) {
    Server server;
    Browser b;
    testing_support::TempDir downloads;
    b.downloads(downloads.dir());
    b.open(server.url(""));
    b.wait(30, "/frame ([3-9]|[1-9][0-9])/.test(document.title)");
    b.key("Space");
    b.wait(10, "document.title.includes('paused at frame')");
    long paused = title_frame(b);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(title_frame(b), paused) << "frames went on while paused";
    b.key(".");
    b.wait(10, "document.title.includes('paused at frame " + std::to_string(paused + 1) + "')");
    b.key("Right");
    b.wait(10, "document.title.includes('paused at frame " + std::to_string(paused + 2) + "')");

    b.key("s");
    std::string saved = downloads.path("gradientdemo-1.png");
    for (int i = 0; i < 100 && !std::filesystem::exists(saved); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(saved)) << b.eval("document.getElementById('status').textContent");
    EXPECT_EQ(testing_support::read_file(saved), png_of_data_url(b.eval("document.getElementById('lcd').toDataURL()")))
        << "the saved picture is not the one shown";

    b.key("Space");
    b.wait(10, "/frame [0-9]+ /.test(document.title) && !document.title.includes('paused')");
    EXPECT_GT(title_frame(b), paused + 2);
}

// q and Esc quit through the program's exit callback, with exit status 0.
class PageQuit : public ::testing::TestWithParam<const char *> {};

TEST_P(PageQuit, EndsThroughTheExitCallback) {
    Server server;
    Browser b;
    b.open(server.url("trace=1"));
    b.wait(30, std::string(kTrace) + ".includes('sceKernelSleepThreadCB()')");
    b.key(GetParam());
    ASSERT_EQ(ended_status(b), 0) << b.eval(kLines);
    std::string trace = b.eval(kTrace);
    std::string why = std::string("system exit request (") + GetParam() + ")\n";
    size_t request = trace.find(why);
    ASSERT_NE(request, std::string::npos) << trace;
    EXPECT_NE(trace.find("update_thread callback(\"Exit Callback\", 1, 0, 0x0)\nupdate_thread sceKernelExitGame()\n",
                         request),
              std::string::npos)
        << trace.substr(request);
    EXPECT_NE(b.eval("document.getElementById('status').textContent").find("exit status 0"), std::string::npos);
    EXPECT_EQ(b.eval("String(document.getElementById('shot'))"), "null") << "a shot without exit-after";
}

INSTANTIATE_TEST_SUITE_P(Keys, PageQuit, ::testing::Values("q", "Esc"),
                         [](const auto &info) { return std::string(info.param); });

// With real vblanks the page keeps the display's 59.94 Hz, whatever rate
// the browser draws at.
TEST(PagePacing, ShowsFramesAtTheDisplaysRate) {
    Server server;
    Browser b;
    b.open(server.url("exit-after=120&stats=1"));
    ASSERT_EQ(ended_status(b, 120), 0) << b.eval(kLines);
    std::string lines = b.eval(kLines);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines, m, std::regex("120 frames in ([0-9.]+) s, ([0-9.]+) fps"))) << lines;
    // Whole vblank intervals: 120 frames take at least 2.002 s.
    EXPECT_GE(std::stod(m[1]), 2.0);
    EXPECT_LE(std::stod(m[2]), 59.95);
}

// A bad value in the address is the same one line the desktop program
// prints for the flag, and the program ends with status 2 before it runs.
class PageSetting : public ::testing::TestWithParam<const char *> {};

TEST_P(PageSetting, IsRefusedAsTheDesktopRefusesIt) {
    Server server;
    Browser b;
    std::string setting = GetParam();
    testing_support::Program desktop({"PSP_DISPLAY=headless"}, "", "", {"--" + setting});
    testing_support::Exit exit = desktop.wait(30);
    ASSERT_EQ(exit.status, 2) << exit.err;
    b.open(server.url(setting));
    ASSERT_EQ(ended_status(b), 2);
    EXPECT_EQ(b.eval(kLines), exit.err);
}

INSTANTIATE_TEST_SUITE_P(Values, PageSetting,
                         ::testing::Values("exit-after=0", "exit-after=12x", "vblank=slow", "stats=yes",
                                           "fail=sceKernelExitGame"),
                         [](const auto &info) { return testing_support::text_name(info.param); });

// A setting the page has not (it names a file, the window, the terminal).
TEST(PageSetting, ThePageTakesOnlyItsOwnSettings) {
    Server server;
    Browser b;
    b.open(server.url("exit-after=5&scale=3"));
    ASSERT_EQ(ended_status(b), 2);
    EXPECT_EQ(b.eval(kLines), "gradientdemo: unknown setting \"scale\" in the address: the page takes exit-after, "
                              "vblank, trace, stats, fail\n");
}

}  // namespace

// make run-web's server stops on Ctrl-C with status 0 and its last word,
// no traceback.
TEST(ServeWeb, StopsOnCtrlC) {
    testing_support::TempDir tmp;
    testing_support::Program server({}, "", "/usr/bin/env", {"python3", GD_SOURCE_DIR "/tools/serve-web.py", GD_WEB_DIR, "0"},
                                    tmp.path("out"));
    testing_support::wait_for_file_text(tmp.path("out"), "serving", 30);
    std::string said = testing_support::read_file(tmp.path("out"));
    EXPECT_TRUE(std::regex_search(said, std::regex("^serving .* at http://127\\.0\\.0\\.1:[0-9]+/ \\(Ctrl-C stops\\)\n")))
        << said;
    server.signal(SIGINT);
    testing_support::Exit exit = server.wait(30);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.err, "");
    EXPECT_EQ(testing_support::read_file(tmp.path("out")), said + "stopped\n");
}
