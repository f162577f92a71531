// The pictures testLibart draws into video memory, frame after frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/frame.h"
#include "tests/render/frame_check.h"
#include "tests/support/glibc_rand.h"

namespace {

using namespace frame_check;

// rand() belongs to the renderer. The tests only rewind the C library's
// generator with srand(1) to the state an unseeded program starts from, so
// that the first frame a test draws is the program's first frame and uses
// the model's rand values 0 to 49.
class Picture : public ::testing::Test {
protected:
    void SetUp() override {
        vram = frame_buffer();
        ASSERT_NE(vram, nullptr);
        fill_sentinel(vram);
        sentinel = snapshot(vram);
        srand(1);
    }
    uint8_t *vram = nullptr;
    std::vector<uint8_t> sentinel;
    std::vector<int> values = testing_support::glibc_rand_sequence(200);
};

TEST_F(Picture, FirstFramePaintsTheStarAndNothingElse) {
    testLibart();
    expect_frame(sentinel, vram, &values[0]);
}

// Frame n draws the star of rand values 50n to 50n + 49 over whatever the
// earlier frames left: the buffer is never cleared.
TEST_F(Picture, EachFrameDrawsTheNextFiftyValuesOverTheLastPicture) {
    testLibart();
    for (int n = 1; n <= 2; n++) {
        SCOPED_TRACE("frame " + std::to_string(n));
        std::vector<uint8_t> before = snapshot(vram);
        testLibart();
        expect_frame(before, vram, &values[50 * n]);

        // The check above is only strong if earlier paint lies outside this star.
        std::vector<Point> points = star(&values[50 * n]);
        int earlier_paint_kept = 0;
        for (int y = 0; y < 500; y++)
            for (int x = 0; x < 500; x++) {
                size_t at = (size_t)y * kRowBytes + 4 * (size_t)x;
                earlier_paint_kept += before[at + 3] != sentinel[at + 3] && well_outside(points, x, y);
            }
        EXPECT_GT(earlier_paint_kept, 1000);
    }
    // The generator is now at value 150. Reading it here is the only rand()
    // call outside the renderer, and it ends the test.
    EXPECT_EQ(rand(), values[150]);
}

}  // namespace
