// Ending the program: signals raise the exit request, the exit callback ends
// the program on "update_thread", and the screenshot shows the last image.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "tests/program/pictures.h"
#include "tests/support/png.h"
#include "tests/support/run.h"

using namespace testing_support;

namespace {

// Runs the whole program as a child process and judges it from outside, by its exit status, trace
// file and screenshot. The signal cases wait until frames are being drawn, send one signal and
// follow the exit through the trace; the last test compares the screenshot with separately made
// pictures, byte for byte.
struct SignalCase {
    int sig;
    // Both the text expected in the trace's exit request line and the name of the test case.
    const char *why;
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.why; }

class ExitOnSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ExitOnSignal, EndsThroughTheExitCallbackWithStatusZeroAndWritesTheScreenshot) {
    TempDir tmp;
    Program p({"PSP_DISPLAY=headless", "PSP_TRACE=" + tmp.path("trace.txt"),
               "PSP_SCREENSHOT=" + tmp.path("shot.png")});
    ASSERT_TRUE(p.wait_for_err("Ctrl-C quits", 30)) << "no headless notice";
    // Let a few frames be drawn, then ask the program to quit.
    std::string trace;
    // Polls for up to about 5 seconds (500 times 10 ms) until the trace shows a vblank wait, so
    // the signal reaches a program already in its frame loop.
    for (int i = 0; i < 500 && trace.find("sceDisplayWaitVblankStart") == std::string::npos; i++) {
        usleep(10000);
        trace = read_file(tmp.path("trace.txt"));
    }
    ASSERT_NE(trace.find("sceDisplayWaitVblankStart"), std::string::npos) << "no frame drawn";
    // The console threads carry their names on the host too.
    std::set<std::string> names;
    // Linux lists a process's threads under its task directory, each with its name in comm. This
    // has to be read while the program still runs, hence before the signal.
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(p.pid()) + "/task"))
        names.insert(read_lines(task.path() / "comm").at(0));
    EXPECT_TRUE(names.count("update_thread") && names.count("user_main")) << ::testing::PrintToString(names);
    p.signal(GetParam().sig);
    auto start = std::chrono::steady_clock::now();
    Exit e = p.wait(10);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_LT(took, 1.0 * slowdown());

    // Read again, because the earlier copy was taken before the signal and cannot hold the exit.
    trace = read_file(tmp.path("trace.txt"));
    EXPECT_NE(trace.find(std::string("system exit request (") + GetParam().why + ")\n"), std::string::npos) << trace;
    // Both lines are searched as one string, so they must follow each other directly: the callback
    // runs on update_thread and the same thread then ends the program.
    EXPECT_NE(trace.find("update_thread callback(\"Exit Callback\", 1, 0, 0x0)\nupdate_thread sceKernelExitGame()\n"),
              std::string::npos)
        << trace;
    Png shot;
    ASSERT_TRUE(read_png(tmp.path("shot.png"), shot));
    EXPECT_EQ(shot.width, 480);
    EXPECT_EQ(shot.height, 272);
    EXPECT_EQ(shot.channels, 3);
}

INSTANTIATE_TEST_SUITE_P(Signals, ExitOnSignal,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT"}, SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const auto &info) { return std::string(info.param.why); });

TEST(Screenshot, IsExactlyThePictureAfterNFramesOnEveryRun) {
    const int frames = 12;
    // The list has a picture for each frame, so the last is the one after frame 12.
    std::vector<uint8_t> want = pictures_after_each_frame(frames).back();
    // Two runs, so that a picture depending on timing has a second chance to differ.
    for (int run = 0; run < 2; run++) {
        TempDir tmp;
        Exit e = run_program({"PSP_VBLANK=fast", "PSP_EXIT_AFTER=" + std::to_string(frames),
                              "PSP_SCREENSHOT=" + tmp.path("shot.png")});
        ASSERT_TRUE(e.exited && e.status == 0) << e.err;
        Png shot;
        ASSERT_TRUE(read_png(tmp.path("shot.png"), shot));
        ASSERT_EQ(shot.channels, 3);
        ASSERT_EQ(shot.pixels.size(), want.size());
        // Compared inside EXPECT_TRUE so that a mismatch prints this short message and not the
        // pixel bytes of both pictures.
        EXPECT_TRUE(shot.pixels == want) << "run " << run << " differs from the picture after " << frames << " frames";
    }
}

}  // namespace
