// The LCD stand-in: mode and frame-buffer checks, what a vblank latches, and
// missed vblanks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "console/psp.h"
#include "platform/host/stats.h"
#include "platform/model/display.h"
#include "platform/model/errors.h"
#include "platform/model/vram.h"
#include "tests/support/names.h"
#include "tests/support/run.h"

namespace {

using psp::kVramBase;
using psp::kVramUncached;

enum class Vblanks { Real, Fast };

// The display with the stats listening, as the program starts them.
void start(Vblanks vblanks) {
    std::string error;
    ASSERT_TRUE(psp::vram_map(error)) << error;
    psp::stats_listen();
    psp::display_start(vblanks == Vblanks::Fast);
}

void *at(uintptr_t addr) { return (void *)addr; }

std::vector<uint8_t> latched_after_vblank() {
    sceDisplayWaitVblankStart();
    std::vector<uint8_t> rgb;
    psp::display_copy_latched(rgb);
    return rgb;
}

TEST(SetMode, AcceptsOnlyTheLcdsMode) {
    EXPECT_EQ(sceDisplaySetMode(0, 480, 272), 0);
    EXPECT_EQ(sceDisplaySetMode(0, 512, 272), psp::kErrorInvalidSize);
    EXPECT_EQ(sceDisplaySetMode(0, 480, 0), psp::kErrorInvalidSize);
    EXPECT_EQ(sceDisplaySetMode(1, 480, 272), psp::kErrorInvalidMode);
}

struct BadFrameBuf {
    const char *what;
    uintptr_t addr;
    int width, format, sync;
    int error;
};
void PrintTo(const BadFrameBuf &b, std::ostream *os) { *os << b.what; }

class SetFrameBufRejects : public ::testing::TestWithParam<BadFrameBuf> {};

TEST_P(SetFrameBufRejects, AndTheDisplayKeepsThePreviousBuffer) {
    start(Vblanks::Fast);
    // A known picture in the uncached view: red pixels.
    uint8_t *fb = (uint8_t *)at(kVramUncached);
    for (int i = 0; i < 512 * 272; i++)
        memcpy(fb + i * 4, "\xff\x00\x00\x77", 4);
    ASSERT_EQ(sceDisplaySetFrameBuf(fb, 512, 3, 0), 0);
    std::vector<uint8_t> before = latched_after_vblank();
    ASSERT_EQ(before[0], 0xff);

    const BadFrameBuf &b = GetParam();
    EXPECT_EQ(sceDisplaySetFrameBuf(at(b.addr), b.width, b.format, b.sync), b.error);
    EXPECT_EQ(latched_after_vblank(), before);
}

constexpr uintptr_t kEnd = kVramBase + psp::kVramSize;
INSTANTIATE_TEST_SUITE_P(
    Each, SetFrameBufRejects,
    ::testing::Values(
        BadFrameBuf{"null", 0, 512, 3, 1, psp::kErrorInvalidPointer},
        BadFrameBuf{"heap", 0x10000000, 512, 3, 1, psp::kErrorInvalidPointer},
        BadFrameBuf{"below video memory", kVramBase - 16, 512, 3, 1, psp::kErrorInvalidPointer},
        BadFrameBuf{"unaligned", kVramBase + 4, 512, 3, 1, psp::kErrorInvalidPointer},
        BadFrameBuf{"272 rows do not fit", kEnd - 512 * 271 * 4, 512, 3, 1, psp::kErrorInvalidPointer},
        BadFrameBuf{"width not a multiple of 64", kVramBase, 500, 3, 1, psp::kErrorInvalidSize},
        BadFrameBuf{"width 0", kVramBase, 0, 3, 1, psp::kErrorInvalidSize},
        BadFrameBuf{"width negative", kVramBase, -512, 3, 1, psp::kErrorInvalidSize},
        BadFrameBuf{"format 4", kVramBase, 512, 4, 1, psp::kErrorInvalidFormat},
        BadFrameBuf{"format negative", kVramBase, 512, -1, 1, psp::kErrorInvalidFormat},
        BadFrameBuf{"sync 2", kVramBase, 512, 3, 2, psp::kErrorInvalidMode}),
    [](const auto &info) { return testing_support::words_name(info.param.what); });

TEST(SetFrameBuf, AcceptsBothViewsAndTheLastBufferThatFits) {
    start(Vblanks::Fast);
    EXPECT_EQ(sceDisplaySetFrameBuf(at(kVramBase), 512, 3, 1), 0);
    EXPECT_EQ(sceDisplaySetFrameBuf(at(kVramUncached), 512, 3, 1), 0);
    EXPECT_EQ(sceDisplaySetFrameBuf(at(kEnd - 512 * 272 * 4), 512, 3, 1), 0);
    EXPECT_EQ(sceDisplaySetFrameBuf(at(kEnd - 512 * 272 * 2), 512, 0, 1), 0);
}

TEST(SetFrameBuf, SyncOneTakesEffectAtTheNextVblank) {
    start(Vblanks::Fast);
    uint8_t *a = (uint8_t *)at(kVramUncached);
    uint8_t *b = a + 512 * 272 * 4;
    memset(a, 0x11, 512 * 272 * 4);
    memset(b, 0x22, 512 * 272 * 4);
    ASSERT_EQ(sceDisplaySetFrameBuf(a, 512, 3, 0), 0);
    ASSERT_EQ(latched_after_vblank()[0], 0x11);
    ASSERT_EQ(sceDisplaySetFrameBuf(b, 512, 3, 1), 0);
    std::vector<uint8_t> rgb;
    psp::display_copy_latched(rgb);
    EXPECT_EQ(rgb[0], 0x11) << "no vblank yet";
    EXPECT_EQ(latched_after_vblank()[0], 0x22);
}

TEST(Latch, ShowsTheLeft480PixelsOf272RowsAtTheBufferWidthIgnoringTheFourthByte) {
    start(Vblanks::Fast);
    uint8_t *fb = (uint8_t *)at(kVramBase);
    for (int y = 0; y < 273; y++)
        for (int x = 0; x < 512; x++) {
            uint8_t px[4] = {(uint8_t)x, (uint8_t)y, (uint8_t)(x >= 480 || y >= 272 ? 0xEE : 0x55), 0xAB};
            memcpy(fb + (y * 512 + x) * 4, px, 4);
        }
    ASSERT_EQ(sceDisplaySetFrameBuf(at(kVramUncached), 512, 3, 0), 0);
    std::vector<uint8_t> rgb = latched_after_vblank();
    ASSERT_EQ(rgb.size(), 480u * 272 * 3);
    for (int y = 0; y < 272; y++)
        for (int x = 0; x < 480; x++) {
            const uint8_t *p = &rgb[(y * 480 + x) * 3];
            ASSERT_EQ(p[0], (uint8_t)x);
            ASSERT_EQ(p[1], (uint8_t)y);
            ASSERT_EQ(p[2], 0x55) << "pixel " << x << "," << y << " came from outside the shown area";
        }
}

TEST(Latch, ConvertsEachPixelFormatToRgb) {
    struct Case {
        int format;
        std::vector<uint8_t> bytes;
        uint8_t r, g, b;
    };
    for (const Case &c : {Case{0, {0x1F, 0x00}, 255, 0, 0}, Case{0, {0xE0, 0x07}, 0, 255, 0},
                          Case{0, {0x00, 0xF8}, 0, 0, 255}, Case{1, {0xE0, 0x03}, 0, 255, 0},
                          Case{1, {0x00, 0xFC}, 0, 0, 255}, Case{1, {0x10, 0x80}, 132, 0, 0},
                          Case{2, {0x0F, 0xF0}, 255, 0, 0}, Case{2, {0x80, 0x05}, 0, 136, 85},
                          Case{3, {1, 2, 3, 4}, 1, 2, 3}}) {
        uint8_t rgb[3];
        psp::convert_row(c.bytes.data(), c.format, 1, rgb);
        EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{c.r, c.g, c.b})) << "format " << c.format;
    }
}

TEST(Vblank, FastVblanksComeAsSoonAsTheProgramWaits) {
    start(Vblanks::Fast);
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 600; i++)  // ten seconds of real vblanks
        sceDisplayWaitVblankStart();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took.count(), 2.0 * testing_support::slowdown());
    EXPECT_EQ(psp::stats_now().missed, 0);
}

TEST(Vblank, FramesThatOverrunMeetALaterVblankAndAreCounted) {
    start(Vblanks::Real);
    sceDisplayWaitVblankStart();
    // Each frame takes about 2.4 vblank intervals: at least one vblank is missed.
    for (int i = 0; i < 5; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        sceDisplayWaitVblankStart();
    }
    psp::Stats st = psp::stats_now();
    EXPECT_EQ(st.frames, 6);
    EXPECT_GE(st.missed, 5);
    EXPECT_LE(st.missed, 5 * 4);
    EXPECT_GT(st.median_ms, 39.0);
}

TEST(Vblank, LongFramesAreTimedExactlyWithTheirMaximum) {
    start(Vblanks::Fast);
    sceDisplayWaitVblankStart();
    for (int ms : {10, 300, 600}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        sceDisplayWaitVblankStart();
    }
    psp::Stats st = psp::stats_now();
    EXPECT_EQ(st.timed, 3);
    EXPECT_GE(st.median_ms, 300.0);
    EXPECT_LT(st.median_ms, 600.0);
    EXPECT_GE(st.max_ms, 600.0);
    EXPECT_LT(st.max_ms, 600.0 + 500 * testing_support::slowdown());
    EXPECT_EQ(st.p99_ms, st.max_ms);
}

// The main thread's loop on a thread of the test: n frames, or until
// stopped when n is negative, counted as each wait returns, each drawn in
// the time given.
struct Frames {
    std::atomic<int> returned{0};
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit Frames(int n, std::chrono::milliseconds draw = {}) : thread([this, n, draw] {
        for (int i = 0; (n < 0 || i < n) && !stop; i++) {
            sceDisplayWaitVblankStart();
            returned++;
            std::this_thread::sleep_for(draw);
        }
    }) {}
    // Polls until count waits have returned; then, a little later, whether
    // still no more than count have.
    bool reach(int count) {
        for (int i = 0; i < 1000 && returned < count; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return returned == count;
    }
};

TEST(Pause, AStepLetsExactlyOneVblankWaitThrough) {
    start(Vblanks::Real);
    EXPECT_FALSE(psp::display_step()) << "not paused";
    psp::display_set_paused(true);
    Frames f(6);
    EXPECT_TRUE(f.reach(0));
    EXPECT_TRUE(psp::display_step());
    EXPECT_TRUE(f.reach(1));
    EXPECT_TRUE(psp::display_step());
    EXPECT_TRUE(psp::display_step());
    EXPECT_TRUE(f.reach(3));
    EXPECT_EQ(psp::display_latched_serial(), 3u);
    psp::display_set_paused(false);
    f.thread.join();
    EXPECT_EQ(psp::stats_now().frames, 6);
}

// The main thread spends nearly all its time on its way to the next vblank:
// a pause then holds that wait too, so the frame shown when paused is the one
// that stays, and the title that names it stays true, until a step.
TEST(Pause, HoldsTheWaitAlreadyOnItsWayToTheVblank) {
    start(Vblanks::Real);
    Frames f(30);
    for (int i = 0; i < 1000 && f.returned < 3; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    psp::display_set_paused(true);
    uint64_t shown = psp::display_latched_serial();
    long frames = psp::stats_now().frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(psp::display_latched_serial(), shown) << "a frame was shown after the pause";
    EXPECT_EQ(psp::stats_now().frames, frames);
    EXPECT_TRUE(psp::display_step());
    for (int i = 0; i < 1000 && psp::display_latched_serial() == shown; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(psp::display_latched_serial(), shown + 1) << "not one frame a step";
    psp::display_set_paused(false);
    f.thread.join();
    EXPECT_EQ(psp::stats_now().frames, 30);
}

TEST(Pause, PausedTimeIsLeftOutOfTheFramesTimeAndSaid) {
    start(Vblanks::Fast);
    auto begin = std::chrono::steady_clock::now();
    psp::display_set_paused(true);
    Frames f(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    psp::display_set_paused(false);
    f.thread.join();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    psp::Stats st = psp::stats_now();
    EXPECT_EQ(st.frames, 3);
    EXPECT_GE(st.paused_seconds, 0.4);  // less the thread's start
    EXPECT_LE(st.paused_seconds, took.count());
    EXPECT_LE(st.seconds, took.count() - st.paused_seconds);
    EXPECT_LT(st.seconds, 0.4);
}

// However the pause holds the display (pauses begun at any point of a vblank
// interval, frame steps one by one, storms of steps), each frame shown
// counts one vblank interval of display time, and the time paused is what
// the pauses took: with a program slower than the display too, whose time
// drawing while paused passes paused, not missed.
class PauseWhileDrawing : public ::testing::TestWithParam<int> {};

TEST_P(PauseWhileDrawing, EachFrameShownCountsOneVblankIntervalThroughPausesAndStepsAndStormsOfSteps) {
    using namespace std::chrono;
    const double vblank = 1001.0 / 60000;
    start(Vblanks::Real);
    Frames f(-1, milliseconds(GetParam()));
    auto returned = [&](int n) {
        for (int i = 0; i < 2000 && f.returned < n; i++)
            std::this_thread::sleep_for(milliseconds(5));
        return f.returned >= n;
    };
    ASSERT_TRUE(returned(10));
    double paused_for = 0;  // as the test's clock tells it
    int pauses = 0;
    auto pause = [&](bool on) {
        static steady_clock::time_point since;
        if (on)
            since = steady_clock::now(), pauses++;
        else
            paused_for += duration<double>(steady_clock::now() - since).count();
        psp::display_set_paused(on);
    };
    // Pauses that begin at different points of an interval.
    for (int ms : {1, 4, 7, 10, 13, 16}) {
        std::this_thread::sleep_for(milliseconds(ms));
        pause(true);
        std::this_thread::sleep_for(milliseconds(60));
        pause(false);
        ASSERT_TRUE(returned(f.returned + 3));
    }
    pause(true);
    std::this_thread::sleep_for(milliseconds(50));
    int held = f.returned;
    // Steps one at a time, each waited for.
    for (int i = 1; i <= 5; i++) {
        EXPECT_TRUE(psp::display_step());
        ASSERT_TRUE(returned(held + i));
        std::this_thread::sleep_for(milliseconds(3 * i));
    }
    // A storm of steps at once, then one a few milliseconds apart.
    for (int i = 0; i < 20; i++)
        EXPECT_TRUE(psp::display_step());
    ASSERT_TRUE(returned(held + 25));
    for (int i = 0; i < 20; i++) {
        EXPECT_TRUE(psp::display_step());
        std::this_thread::sleep_for(milliseconds(4));
    }
    ASSERT_TRUE(returned(held + 45));
    EXPECT_TRUE(f.reach(held + 45)) << "not one frame a step";
    f.stop = true;
    pause(false);
    f.thread.join();

    psp::Stats st = psp::stats_now();
    std::string line = psp::stats_line(st);
    EXPECT_LE(st.frames / st.seconds, 60000.0 / 1001 + 1e-6) << line;
    // Each frame shown, and each vblank missed, took one interval; the one
    // before the first frame may have passed too.
    EXPECT_GE(st.seconds, (st.frames + st.missed) * vblank - 1e-6) << line;
    EXPECT_LE(st.seconds, (st.frames + st.missed + 1) * vblank + 1e-6) << line;
    // Each pause comes out as the intervals that passed while it held the
    // display: within an interval of what it took, less the steps.
    double stepped = 45 * vblank;
    EXPECT_GT(st.paused_seconds, paused_for - stepped - (pauses + 1) * vblank) << line;
    EXPECT_LT(st.paused_seconds, paused_for + (pauses + 1) * vblank) << line;
}

INSTANTIATE_TEST_SUITE_P(Draws, PauseWhileDrawing, ::testing::Values(0, 40),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return p.param ? "In" + std::to_string(p.param) + "ms" : std::string("AtOnce");
                         });

struct LineCase {
    psp::Stats st;
    const char *line;
};

TEST(StatsLine, CountsInPlainWords) {
    for (const LineCase &c : {
             LineCase{{}, "0 frames, 0 vblanks missed"},
             LineCase{{1, 1, 0.0334, 0, 0, 0, 0, 0}, "1 frame in 0.033 s, 29.94 fps, 1 vblank missed"},
             LineCase{{120, 2, 2.0, 3.25, 119, 5.25, 6.5, 300.25},
                      "120 frames in 2.000 s (not counting 3.250 s paused), 60.00 fps, 2 vblanks missed, "
                      "frame time median 5.25 ms, 99th percentile 6.50 ms, maximum 300.25 ms"},
         })
        EXPECT_EQ(psp::stats_line(c.st), c.line);
}

}  // namespace
