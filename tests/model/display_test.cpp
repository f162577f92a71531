// The LCD stand-in: mode and frame-buffer checks, what a vblank latches, and
// its waits on the clock: vblanks on the grid, overruns, pauses and steps.
// The display runs on a test clock: no test waits for real time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "console/psp.h"
#include "platform/model/display.h"
#include "platform/model/errors.h"
#include "platform/model/vram.h"
#include "tests/support/names.h"
#include "tests/support/test_clock.h"

namespace {

using psp::kVramBase;
using psp::kVramUncached;
using std::chrono::milliseconds;
using testing_support::Frames;
using testing_support::TestClock;
using testing_support::run_to;

// Real puts vblanks at the times that vblank_time gives on the test clock. Fast makes each
// unpaused wait return without the clock moving.
enum class Vblanks { Real, Fast };

// The display on a test clock, as the program starts it. The clock lives as
// long as the process, as the display's must.
TestClock &start(Vblanks vblanks, TestClock::Waits waits = TestClock::Waits::Leap) {
    std::string error;
    EXPECT_TRUE(psp::vram_map(error)) << error;
    TestClock *clock = new TestClock(waits);
    psp::display_start(vblanks == Vblanks::Fast, *clock);
    return *clock;
}

// Takes a plain number, so that a test can hand the display addresses that no object has, such as
// 0 or one just below video memory.
void *at(uintptr_t addr) { return (void *)addr; }

// Lets one vblank pass on the calling thread, then copies out the picture it latched, three bytes
// a pixel. The display must not be paused here, since the wait would then not return without a
// step from another thread.
std::vector<uint8_t> latched_after_vblank() {
    sceDisplayWaitVblankStart();
    std::vector<uint8_t> rgb;
    psp::display_copy_latched(rgb);
    return rgb;
}

TEST(SetMode, AcceptsOnlyTheLcdsMode) {
    EXPECT_EQ(sceDisplaySetMode(0, 480, 272), 0);
    // 512 is a row's width in the buffer, not the width shown, so it is refused as a mode.
    EXPECT_EQ(sceDisplaySetMode(0, 512, 272), psp::kErrorInvalidSize);
    EXPECT_EQ(sceDisplaySetMode(0, 480, 0), psp::kErrorInvalidSize);
    EXPECT_EQ(sceDisplaySetMode(1, 480, 272), psp::kErrorInvalidMode);
}

// One call that must fail: the arguments of sceDisplaySetFrameBuf in order, and the error
// expected. Each row of the table has a single bad argument, so the error code tells which check
// refused it. The text in what also becomes the test's name.
struct BadFrameBuf {
    const char *what;
    uintptr_t addr;
    int width, format, sync;
    int error;
};
// gtest finds this by argument-dependent lookup when it prints the parameter; without it a failure
// would show the struct's raw bytes.
void PrintTo(const BadFrameBuf &b, std::ostream *os) { *os << b.what; }

class SetFrameBufRejects : public ::testing::TestWithParam<BadFrameBuf> {};

TEST_P(SetFrameBufRejects, AndTheDisplayKeepsThePreviousBuffer) {
    start(Vblanks::Fast);
    // A known picture in the uncached view: red pixels.
    uint8_t *fb = (uint8_t *)at(kVramUncached);
    for (int i = 0; i < 512 * 272; i++)
        memcpy(fb + i * 4, "\xff\x00\x00\x77", 4);
    // The valid call that the refused one must leave in force.
    ASSERT_EQ(sceDisplaySetFrameBuf(fb, 512, 3, 0), 0);
    std::vector<uint8_t> before = latched_after_vblank();
    // Proves that the red picture is really shown; otherwise the comparison at the end could pass
    // on two blank pictures.
    ASSERT_EQ(before[0], 0xff);

    const BadFrameBuf &b = GetParam();
    EXPECT_EQ(sceDisplaySetFrameBuf(at(b.addr), b.width, b.format, b.sync), b.error);
    // Waits for one more vblank before comparing, because a buffer wrongly accepted with sync 1
    // would not show until then.
    EXPECT_EQ(latched_after_vblank(), before);
}

// The first address past video memory. Counting back from it gives exact fits: 512 * 272 * 4 =
// 557056 bytes hold a whole 4-byte picture, while the table's 512 * 271 * 4 = 555008 are one row
// of 2048 bytes short.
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
    // The room needed depends on the format: at 2 bytes a pixel 272 rows take 278528 bytes, so
    // format 0 may start where a format 3 buffer would run past the end.
    EXPECT_EQ(sceDisplaySetFrameBuf(at(kEnd - 512 * 272 * 2), 512, 0, 1), 0);
}

TEST(SetFrameBuf, SyncOneTakesEffectAtTheNextVblank) {
    start(Vblanks::Fast);
    uint8_t *a = (uint8_t *)at(kVramUncached);
    // Starts right after the 272 rows of a, so that filling one buffer leaves the other alone.
    uint8_t *b = a + 512 * 272 * 4;
    memset(a, 0x11, 512 * 272 * 4);
    memset(b, 0x22, 512 * 272 * 4);
    ASSERT_EQ(sceDisplaySetFrameBuf(a, 512, 3, 0), 0);
    ASSERT_EQ(latched_after_vblank()[0], 0x11);
    ASSERT_EQ(sceDisplaySetFrameBuf(b, 512, 3, 1), 0);
    std::vector<uint8_t> rgb;
    // Copies without waiting, so this still has to be the picture of the vblank before.
    psp::display_copy_latched(rgb);
    EXPECT_EQ(rgb[0], 0x11) << "no vblank yet";
    EXPECT_EQ(latched_after_vblank()[0], 0x22);
}

TEST(Latch, ShowsTheLeft480PixelsOf272RowsAtTheBufferWidthIgnoringTheFourthByte) {
    start(Vblanks::Fast);
    uint8_t *fb = (uint8_t *)at(kVramBase);
    // One row more than is shown, so that a latch that starts a row too low reads marked pixels.
    for (int y = 0; y < 273; y++)
        for (int x = 0; x < 512; x++) {
            // The first two bytes give the pixel's position modulo 256 (x = 300 is stored as 44),
            // and the third is 0xEE outside the shown area and 0x55 inside it. The fourth must
            // leave no trace in the result.
            uint8_t px[4] = {(uint8_t)x, (uint8_t)y, (uint8_t)(x >= 480 || y >= 272 ? 0xEE : 0x55), 0xAB};
            memcpy(fb + (y * 512 + x) * 4, px, 4);
        }
    // The picture was written through the other view, so this also needs both views to reach the
    // same memory.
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
    // The 2-byte pixels are little-endian with red in the lowest bits. In format 1, {0x10, 0x80}
    // is 0x8010: red 16 of 31 widens to 132, not to the 128 of a plain shift, and the top bit is
    // ignored. In format 2, {0x80, 0x05} is 0x0580: green 8 and blue 5, times 17, give 136 and 85.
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
    TestClock &clock = start(Vblanks::Fast);
    for (int i = 0; i < 600; i++)
        sceDisplayWaitVblankStart();
    // A wait for a set time would have moved this clock, as the test of real vblanks below shows.
    EXPECT_EQ(clock.now().count(), 0) << "a wait waited for a time";
    psp::DisplayPacing p = psp::display_pacing();
    EXPECT_EQ(p.frames, 600);
    EXPECT_EQ(p.missed, 0);
}

TEST(Vblank, RealVblanksComeOnTheGridAndFramesThatOverrunMeetALaterOne) {
    TestClock &clock = start(Vblanks::Real);
    // Frames drawn in no time meet each vblank in turn.
    for (int k = 1; k <= 3; k++) {
        sceDisplayWaitVblankStart();
        // Nothing here passes time by hand: the wait itself takes the clock to the vblank.
        EXPECT_EQ(clock.now(), psp::vblank_time(k));
    }
    // Each frame takes 40 ms, 2.4 vblank intervals: it misses two vblanks
    // and meets the third, at 6, 9, 12, 15 and 18.
    for (int i = 0; i < 5; i++) {
        // The first of these starts at vblank 3 and is done at 5.4, so it meets vblank 6 and has
        // missed 4 and 5.
        clock.pass(milliseconds(40));
        sceDisplayWaitVblankStart();
    }
    EXPECT_EQ(clock.now(), psp::vblank_time(18));
    psp::DisplayPacing p = psp::display_pacing();
    EXPECT_EQ(p.frames, 8);
    // Five slow frames with two missed vblanks each; the three quick ones before them missed none.
    EXPECT_EQ(p.missed, 10);
    EXPECT_DOUBLE_EQ(p.seconds, std::chrono::duration<double>(psp::vblank_time(18)).count());
}

TEST(Pause, AStepLetsExactlyOneVblankWaitThrough) {
    TestClock &clock = start(Vblanks::Real);
    EXPECT_FALSE(psp::display_step()) << "not paused";
    clock.control([] { psp::display_set_paused(true); });
    Frames f(6);
    // A wait held by the pause has no end time, which the clock reports as kNever.
    EXPECT_EQ(clock.waiting(f.at(0)), psp::kNever);
    clock.pass(std::chrono::seconds(1));
    EXPECT_EQ(clock.waiting(f.at(0)), psp::kNever) << "time alone lifts the pause";
    clock.control([] { EXPECT_TRUE(psp::display_step()); });
    EXPECT_EQ(clock.waiting(f.at(1)), psp::kNever);
    clock.control([] { EXPECT_TRUE(psp::display_step()); });
    // Two steps in a row must both count, even if the thread has not yet woken for the first: one
    // step and then two make three frames.
    clock.control([] { EXPECT_TRUE(psp::display_step()); });
    EXPECT_EQ(clock.waiting(f.at(3)), psp::kNever);
    EXPECT_EQ(psp::display_latched_serial(), 3u);
    clock.control([] { psp::display_set_paused(false); });
    // The remaining three frames run freely once the pause is lifted; the total is read only after
    // the thread has ended.
    f.thread.join();
    EXPECT_EQ(psp::display_pacing().frames, 6);
}

// The main thread spends nearly all its time on its way to the next vblank:
// a pause then holds that wait too, so the frame shown when paused is the one
// that stays, and the title that names it stays true, until a step.
TEST(Pause, HoldsTheWaitAlreadyOnItsWayToTheVblank) {
    // With Block the wait stays pending until the test moves the clock, so the pause can fall in
    // the middle of it.
    TestClock &clock = start(Vblanks::Real, TestClock::Waits::Block);
    Frames f(6);
    run_to(clock, f, 3);
    std::optional<std::chrono::nanoseconds> until = clock.waiting(f.at(3));
    ASSERT_TRUE(until && *until != psp::kNever) << "on its way to the vblank";
    clock.control([] { psp::display_set_paused(true); });
    uint64_t shown = psp::display_latched_serial();
    long frames = psp::display_pacing().frames;
    EXPECT_EQ(clock.waiting(f.at(3)), psp::kNever);
    // Goes 200 ms past the time the wait was first due to end. Had the pause held only waits that
    // begin after it, this one would end here and show a frame.
    clock.pass(*until - clock.now() + milliseconds(200));
    EXPECT_EQ(clock.waiting(f.at(3)), psp::kNever);
    EXPECT_EQ(psp::display_latched_serial(), shown) << "a frame was shown after the pause";
    EXPECT_EQ(psp::display_pacing().frames, frames);
    clock.control([] { EXPECT_TRUE(psp::display_step()); });
    run_to(clock, f, 4);
    EXPECT_EQ(clock.waiting(f.at(4)), psp::kNever) << "not one frame a step";
    // The step shows one new picture, and the next wait is held again.
    EXPECT_EQ(psp::display_latched_serial(), shown + 1);
    clock.control([] { psp::display_set_paused(false); });
    run_to(clock, f, 6);
    f.thread.join();
    EXPECT_EQ(psp::display_pacing().frames, 6);
}

TEST(Pause, PausedTimeIsLeftOutOfTheFramesTimeAndSaid) {
    TestClock &clock = start(Vblanks::Fast);
    clock.control([] { psp::display_set_paused(true); });
    Frames f(3);
    EXPECT_EQ(clock.waiting(f.at(0)), psp::kNever);
    clock.pass(milliseconds(500));
    EXPECT_EQ(clock.waiting(f.at(0)), psp::kNever);
    // Read while still paused, so the pause in progress has to be included.
    EXPECT_DOUBLE_EQ(psp::display_pacing().paused_seconds, 0.5) << "the time paused up to now";
    clock.control([] { psp::display_set_paused(false); });
    f.thread.join();
    psp::DisplayPacing p = psp::display_pacing();
    EXPECT_EQ(p.frames, 3);
    EXPECT_DOUBLE_EQ(p.paused_seconds, 0.5);
    // The clock moved only during the pause; were that time not taken out, this would be 0.5.
    EXPECT_EQ(p.seconds, 0.0) << "frames drawn in no time";
}

}  // namespace
