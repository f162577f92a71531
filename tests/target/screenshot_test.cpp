// The target program draws exactly the native build's pictures: both use
// the same C library's rand and the same libart.
#include <gtest/gtest.h>

#include "tests/support/png.h"
#include "tests/support/run.h"

using namespace testing_support;

namespace {

// The parameter is the frame count after which both builds exit.
class TargetScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(TargetScreenshot, IsByteIdenticalToTheNativeBuildsAfterNFrames) {
    TempDir tmp;
    auto shoot = [&](const std::string &name, const std::string &native) {
        Exit e = run_program({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=" + std::to_string(GetParam()),
                              "PSP_SCREENSHOT=" + tmp.path(name)},
                             240, "", native);
        // EXPECT, since ASSERT returns void and cannot stand in a lambda that returns a string.
        EXPECT_TRUE(e.exited && e.status == 0) << name << ": " << e.err;
        return read_file(tmp.path(name));
    };
    std::string target = shoot("target.png", "");
    std::string native = shoot("native.png", GD_NATIVE_PROGRAM);
    // Without this, two empty results would compare equal and pass.
    ASSERT_FALSE(native.empty());
    if (target == native)
        return;
    // The verdict is already failure; decoding only serves to count how much differs.
    Png a, b;
    ASSERT_TRUE(read_png(tmp.path("target.png"), a) && read_png(tmp.path("native.png"), b));
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    size_t differ = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        differ += a.pixels[i] != b.pixels[i];
    // Fails even at a count of 0: equal pixels in files of other bytes are a difference too.
    FAIL() << differ << " of " << a.pixels.size() << " channel values differ from the native build's";
}

// The names become After1 and After60, as a test name may hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Frames, TargetScreenshot, ::testing::Values(1, 60),
                         [](const auto &info) { return "After" + std::to_string(info.param); });

}  // namespace
