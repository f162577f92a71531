// Video memory at the console's addresses.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "console/psp.h"
#include "platform/model/vram.h"
#include "tests/support/run.h"

namespace {

TEST(Vram, BothViewsAreOneZeroFilledMemory) {
    std::string error;
    // Everything below dereferences fixed addresses, so a failed mapping has to end the test here
    // rather than fault.
    ASSERT_TRUE(psp::vram_map(error)) << error;
    EXPECT_EQ((uintptr_t)sceGeEdramGetAddr(), 0x04000000u);
    // Volatile makes each check a real load, so a write through one view is truly read back
    // through the other.
    volatile uint8_t *cached = (uint8_t *)(uintptr_t)psp::kVramBase;
    volatile uint8_t *uncached = (uint8_t *)(uintptr_t)psp::kVramUncached;
    EXPECT_EQ(cached[0], 0);
    EXPECT_EQ(cached[psp::kVramSize - 1], 0);
    uncached[12345] = 0x5A;
    EXPECT_EQ(cached[12345], 0x5A);
    cached[psp::kVramSize - 1] = 0xA5;
    EXPECT_EQ(uncached[psp::kVramSize - 1], 0xA5);
}

// A range already in use stops the mapping with a line naming it, and the
// memory already there is left as it was.
void map_over_existing(uint32_t taken) {
    size_t page = 4096;
    // One page into the range, e.g. 0x04001000 for 0x04000000, so looking only at the first
    // address would not find it.
    void *want = (void *)(uintptr_t)(taken + 0x1000);
    void *mine = mmap(want, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // Status 10 keeps a failed setup apart from a failed check, which exits with 1.
    if (mine != want)
        exit(10);
    // A nonzero fill, since a fresh zero-filled mapping laid over the page would then show.
    memset(mine, 0x77, page);
    std::string error;
    bool ok = psp::vram_map(error);
    // EXPECT_EXIT matches its pattern against the child's stderr.
    fprintf(stderr, "%s\n", error.c_str());
    bool intact = ((uint8_t *)mine)[0] == 0x77 && ((uint8_t *)mine)[page - 1] == 0x77;
    exit(!ok && intact ? 0 : 1);
}

TEST(VramDeathTest, TakenCachedRangeIsNamedAndNotOverwritten) {
    GTEST_FLAG_SET(death_test_style, testing_support::death_test_style());
    EXPECT_EXIT(map_over_existing(psp::kVramBase), ::testing::ExitedWithCode(0),
                "cannot map video memory at 0x04000000-0x041fffff");
}

TEST(VramDeathTest, TakenUncachedRangeIsNamedAndNotOverwritten) {
    GTEST_FLAG_SET(death_test_style, testing_support::death_test_style());
    // Only the uncached range is occupied here, so the message must name that view.
    EXPECT_EXIT(map_over_existing(psp::kVramUncached), ::testing::ExitedWithCode(0),
                "cannot map video memory at 0x44000000-0x441fffff");
}

}  // namespace
