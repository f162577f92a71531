// The module's pictures in the console emulator are exactly the desktop
// renderer's, drawn from the console C library's rand sequence.
#include <gtest/gtest.h>

#include "tests/console/emulator.h"
#include "tests/support/png.h"
#include "tests/support/run.h"

using namespace console_test;

namespace {

// Compares a shot with the desktop renderer's picture after n frames.
void expect_desktop_picture(const std::string &shot, int frames) {
    testing_support::Png png;
    ASSERT_TRUE(testing_support::read_png(shot, png)) << "no picture at " << shot;
    ASSERT_EQ(png.width, 480);
    ASSERT_EQ(png.height, 272);
    ASSERT_EQ(png.channels, 3);
    std::vector<unsigned char> want = desktop_picture(frames);
    ASSERT_EQ(png.pixels.size(), want.size());
    size_t differ = 0, first = want.size();
    for (size_t i = 0; i < want.size(); i++)
        if (png.pixels[i] != want[i]) {
            differ++;
            first = std::min(first, i);
        }
    EXPECT_EQ(differ, 0u) << "channel values differ from the desktop renderer's, the first at pixel ("
                          << first / 3 % 480 << ", " << first / 3 / 480 << ")";
}

class ConsolePicture : public ::testing::TestWithParam<int> {};

TEST_P(ConsolePicture, IsTheDesktopRenderersPictureAfterNFrames) {
    testing_support::TempDir tmp;
    int frames = GetParam();
    EmulatorRun run = run_emulator(console_file("gradientdemo.elf"),
                                   {"--exit-after=" + std::to_string(frames), "--shot=" + tmp.path("shot.png")});
    ASSERT_EQ(run.status, 0) << run.log;
    expect_desktop_picture(tmp.path("shot.png"), frames);
}

INSTANTIATE_TEST_SUITE_P(Frames, ConsolePicture, ::testing::Values(1, 2, 60));

// The game package loads as well, and runs the same module.
TEST(ConsolePackage, RunsInTheEmulatorAsTheModuleDoes) {
    testing_support::TempDir tmp;
    EmulatorRun run = run_emulator(console_file("EBOOT.PBP"), {"--exit-after=1", "--shot=" + tmp.path("shot.png")});
    ASSERT_EQ(run.status, 0) << run.log;
    expect_desktop_picture(tmp.path("shot.png"), 1);
}

}  // namespace
