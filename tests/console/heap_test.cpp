// The module's heap: the break moves within its fixed region and never out
// of it, so that malloc learns of a full heap instead of overrunning it; and
// the module, run with smaller heaps, ends or draws as it should.
#include <gtest/gtest.h>

#include <regex>

#include "sdk/heap.h"  // compiled here as C++ with sdk/heap.c
#include "tests/console/emulator.h"
#include "tests/support/run.h"

using namespace console_test;

namespace {

TEST(ConsoleHeap, BreakMovesWithinTheRegionAndIsRefusedPastEitherEnd) {
    static char region[64];
    struct Step {
        ptrdiff_t incr;
        bool given;
        ptrdiff_t brk_after;  // from the region's start
    } steps[] = {
        {0, true, 0},     {16, true, 16},  {48, true, 64},    // grows to the very end
        {1, false, 64},   {0, true, 64},                      // not one byte past it
        {-64, true, 0},   {-1, false, 0},                     // shrinks back to the start, not below
        {PTRDIFF_MAX, false, 0}, {PTRDIFF_MIN, false, 0},      // no wrap-around
    };
    heap h = {region, region, region + sizeof region};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.incr);
        char *before = h.brk;
        void *old = heap_move(&h, s.incr);
        EXPECT_EQ(old, s.given ? before : nullptr);
        EXPECT_EQ(h.brk - region, s.brk_after);
    }
}

// With 16 KiB the first frame finds no room: libart's allocator ends the game
// on the main thread, before the first vblank wait, instead of writing
// through a null pointer (which the emulator would skip silently). No exit
// request is raised: the module ends by itself.
TEST(ConsoleHeap, TooSmallForOneFrameEndsTheGameBeforeAnyFrameIsShown) {
    EmulatorRun run = run_emulator(console_file("heap-16384.elf"), {"-l", "--stats"}, 30);
    ASSERT_EQ(run.status, 0) << "the run ends by sceKernelExitGame\n" << run.log;
    EXPECT_NE(run.out.find("sceDisplayWaitVblankStart calls 0,"), std::string::npos) << run.out;
    EXPECT_TRUE(std::regex_search(run.log, std::regex(R"(0=sceDisplaySetFrameBuf\(44000000, 512, 3, 1\))"))) << run.log;
    EXPECT_TRUE(std::regex_search(run.log, std::regex(R"(sceKernelExitGame[^\n]*\n[^\n]*user_main -> [^\n]*game exited)")))
        << run.log;
}

// With 256 KiB a frame fits but libart's gradient cache (1.3 MB) does not:
// the frames are drawn without it, to the very same pictures.
TEST(ConsoleHeap, WithoutRoomForTheGradientCacheDrawsTheSamePictures) {
    testing_support::TempDir tmp;
    EmulatorRun run = run_emulator(console_file("heap-262144.elf"), {"--exit-after=3", "--shot=" + tmp.path("shot.png")});
    ASSERT_EQ(run.status, 0) << run.log;
    expect_desktop_picture(tmp.path("shot.png"), 3);
}

}  // namespace
