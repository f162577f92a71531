// What the window tests share: the program on a private desktop, found by its
// title, paused, grabbed and quit as a person would, and the picture the
// window must show.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/png.h"
#include "tests/support/run.h"
#include "tests/window/desktop.h"

namespace window_tests {

using testing_support::Exit;
using testing_support::Png;
using testing_support::Program;
using testing_support::TempDir;
using testing_support::read_png;
using testing_support::read_file;
using testing_support::slowdown;


constexpr int kWidth = 480;
constexpr int kHeight = 272;
inline const std::string kTitle = "GRADIENTDEMO";

inline void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

inline long count(const std::string &text, const std::string &what) {
    long n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// What the window must show at width x height: the 480 x 272 picture at the
// largest whole scale that fits, centred, black around it.
inline Png framed(const Png &picture, int width, int height) {
    int s = std::min(width / kWidth, height / kHeight);
    int ox = (width - kWidth * s) / 2, oy = (height - kHeight * s) / 2;
    Png out{width, height, 3, std::vector<uint8_t>((size_t)width * height * 3, 0)};
    for (int y = 0; y < kHeight * s; y++)
        for (int x = 0; x < kWidth * s; x++)
            for (int c = 0; c < 3; c++)
                out.pixels[((size_t)(y + oy) * width + x + ox) * 3 + c] =
                    picture.pixels[((size_t)(y / s) * kWidth + x / s) * 3 + c];
    return out;
}

// Empty when equal, else where and how they differ.
inline std::string difference(const Png &got, const Png &want) {
    if (got.width != want.width || got.height != want.height || got.channels != want.channels)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + "x" +
               std::to_string(got.channels) + ", expected " + std::to_string(want.width) + "x" +
               std::to_string(want.height) + "x" + std::to_string(want.channels);
    long wrong = 0;
    std::string first;
    for (size_t i = 0; i < got.pixels.size(); i += 3) {
        if (std::equal(&got.pixels[i], &got.pixels[i] + 3, &want.pixels[i]))
            continue;
        if (wrong++ == 0)
            first = "first at (" + std::to_string(i / 3 % got.width) + ", " + std::to_string(i / 3 / got.width) + ")";
    }
    return wrong ? std::to_string(wrong) + " pixels differ, " + first : "";
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = missing_tools();
        if (!missing.empty())
            GTEST_SKIP() << "not installed: " << missing;
        open_desktop();
    }

    // A desktop of another size, or with a window manager, in place of the
    // default one.
    void open_desktop(int width = 2048, int height = 1536, bool window_manager = false) {
        desktop_ = std::make_unique<Desktop>(width, height, window_manager);
        ASSERT_TRUE(desktop_->ok()) << desktop_->failure();
    }

    void TearDown() override {
        // What the program said, when the test failed while it ran.
        if (HasFailure() && program_ && !ended_)
            std::cerr << "program's stderr:\n" << program_->wait(0).err;
    }

    Exit finish() {
        ended_ = true;
        return program_->wait(20 * slowdown());
    }

    // Starts the program on the desktop, with a trace and a screenshot at
    // exit, and finds its window.
    unsigned long start(std::vector<std::string> env = {}, const std::string &cwd = "",
                        const std::vector<std::string> &args = {}) {
        if (!desktop_->ok())
            return 0;
        env.push_back(desktop_->env());
        env.push_back("PSP_TRACE=" + tmp_.path("trace.txt"));
        env.push_back("PSP_SCREENSHOT=" + tmp_.path("shot.png"));
        program_ = std::make_unique<Program>(env, cwd, "", args);
        unsigned long id = desktop_->find_window(kTitle, 30 * slowdown());
        EXPECT_NE(id, 0u) << "no window titled " << kTitle;
        return id;
    }

    // Space, and the title says the program is paused.
    void pause(unsigned long id) {
        ASSERT_TRUE(desktop_->press(id, "space"));
        ASSERT_TRUE(desktop_->wait_for_title(id, "paused", 10 * slowdown())) << desktop_->window_title(id);
    }

    // Grabs the window until two grabs in a row agree: one more image may be
    // latched just after the pause.
    Png settled(unsigned long id) {
        Png last, now;
        EXPECT_TRUE(desktop_->grab(id, tmp_.path("grab.png"), last));
        for (int i = 0; i < 20; i++) {
            sleep_s(0.1);
            EXPECT_TRUE(desktop_->grab(id, tmp_.path("grab.png"), now));
            if (now.pixels == last.pixels)
                break;
            last = now;
        }
        return now;
    }

    Exit quit(unsigned long id) {
        EXPECT_TRUE(desktop_->press(id, "Escape"));
        return finish();
    }

    std::string trace() const { return read_file(tmp_.path("trace.txt")); }

    // The picture after the given number of frames, from a headless run:
    // what the window and its screenshot must show then.
    Png picture_after(long frames) {
        std::string path = tmp_.path("after-" + std::to_string(frames) + ".png");
        Exit e = testing_support::run_program({"PSP_DISPLAY=headless", "PSP_VBLANK=fast",
                                               "PSP_EXIT_AFTER=" + std::to_string(frames), "PSP_SCREENSHOT=" + path},
                                              60 * slowdown());
        EXPECT_TRUE(e.exited && e.status == 0) << e.err;
        Png png;
        EXPECT_TRUE(read_png(path, png)) << path;
        return png;
    }

    std::unique_ptr<Desktop> desktop_;
    TempDir tmp_;
    std::unique_ptr<Program> program_;
    bool ended_ = false;
};

}  // namespace window_tests
