// The module's pictures in the console emulator are exactly the desktop
// renderer's, drawn with Debian's libart from the console C library's rand
// sequence.
#include <gtest/gtest.h>

#include "tests/console/emulator.h"
#include "tests/support/run.h"

using namespace console_test;

namespace {

// The module at each clock, after a number of frames.
class ConsolePicture : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(ConsolePicture, IsTheDesktopRenderersPictureAfterNFrames) {
    testing_support::TempDir tmp;
    auto [mhz, frames] = GetParam();
    EmulatorRun run = run_emulator(module_file(mhz, "gradientdemo.elf"),
                                   {"--exit-after=" + std::to_string(frames), "--shot=" + tmp.path("shot.png")});
    ASSERT_EQ(run.status, 0) << run.log;
    expect_desktop_picture(tmp.path("shot.png"), frames);
}

INSTANTIATE_TEST_SUITE_P(Frames, ConsolePicture,
                         ::testing::Combine(::testing::ValuesIn(kClocks), ::testing::Values(1, 2, 60)),
                         [](const auto &info) {
                             return std::to_string(std::get<0>(info.param)) + "MHz_" +
                                    std::to_string(std::get<1>(info.param)) + "Frames";
                         });
// After 1,000 frames a leak of 4 KB a frame would have taken the 4 MiB
// heap's room past what libart keeps (1.3 MB) and a frame needs; 60 frames
// would hide one.
INSTANTIATE_TEST_SUITE_P(Leak, ConsolePicture, ::testing::Combine(::testing::Values(kClocks[0]), ::testing::Values(1000)),
                         [](const auto &info) {
                             return std::to_string(std::get<0>(info.param)) + "MHz_" +
                                    std::to_string(std::get<1>(info.param)) + "Frames";
                         });

}  // namespace
