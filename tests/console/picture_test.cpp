// The module's pictures in the console emulator are exactly the desktop
// renderer's, drawn with Debian's libart from the console C library's rand
// sequence.
#include <gtest/gtest.h>

#include "tests/console/emulator.h"
#include "tests/support/run.h"

using namespace console_test;

namespace {

class ConsolePicture : public ::testing::TestWithParam<int> {};

TEST_P(ConsolePicture, IsTheDesktopRenderersPictureAfterNFrames) {
    testing_support::TempDir tmp;
    int frames = GetParam();
    EmulatorRun run = run_emulator(console_file("gradientdemo.elf"),
                                   {"--exit-after=" + std::to_string(frames), "--shot=" + tmp.path("shot.png")});
    ASSERT_EQ(run.status, 0) << run.log;
    expect_desktop_picture(tmp.path("shot.png"), frames);
}

// After 1,000 frames a leak of 4 KB a frame would have taken the 4 MiB
// heap's room past what libart keeps (1.3 MB) and a frame needs; 60 frames
// would hide one.
INSTANTIATE_TEST_SUITE_P(Frames, ConsolePicture, ::testing::Values(1, 2, 60, 1000));

}  // namespace
