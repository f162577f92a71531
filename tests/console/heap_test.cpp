// The module's heap: the break moves within its fixed region and never out
// of it, so that malloc learns of a full heap instead of overrunning it.
#include <gtest/gtest.h>

#include "sdk/heap.h"  // compiled here as C++ with sdk/heap.c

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

}  // namespace
