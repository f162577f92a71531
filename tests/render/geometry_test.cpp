// The star's vertices, checked without libart.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/frame.h"
#include "tests/render/frame_check.h"
#include "tests/support/glibc_rand.h"

namespace {

// r = rand() * k with k = 250 / 2147483647 as a double.
constexpr double k = 0x1.f4000003e8p-24;
static_assert(std::bit_cast<uint64_t>(k) == 0x3E7F4000003E8000);

// 250 one unit in the last place lower.
constexpr double kBelow250 = 0x1.f3fffffffffffp+7;
static_assert(kBelow250 < 250.0 && kBelow250 + 0x1p-45 == 250.0);

struct VertexCase {
    const char *what;
    int i;
    int rand_value;
    double x, y;
};

// Vertex 25's angle is the double nearest pi: cos is exactly -1, so x is
// 250 - r exactly; sin is a tiny positive number, so y stays 250 until
// r * sin(pi) reaches half a unit in the last place, at r of about 116.04.
const VertexCase kVertexCases[] = {
    {"rand 0 at vertex 0 is the centre", 0, 0, 250.0, 250.0},
    {"rand 0 at vertex 13 is the centre", 13, 0, 250.0, 250.0},
    {"rand 0 at vertex 25 is the centre", 25, 0, 250.0, 250.0},
    {"largest rand at vertex 0 is (500, 250)", 0, 2147483647, 500.0, 250.0},
    {"vertex 25, r about 62.5", 25, 536870912, 250.0 - 536870912 * k, 250.0},
    {"vertex 25, r about 115.2", 25, 990000000, 250.0 - 990000000 * k, 250.0},
    {"vertex 25, r about 116.4", 25, 1000000000, 250.0 - 1000000000 * k, kBelow250},
    {"vertex 25, r about 125", 25, 1073741824, 250.0 - 1073741824 * k, kBelow250},
    {"vertex 25, largest rand", 25, 2147483647, 0.0, kBelow250},
};

TEST(StarVertex, EdgeCases) {
    for (const VertexCase &c : kVertexCases) {
        SCOPED_TRACE(c.what);
        ArtVpath v = star_vertex(c.i, c.rand_value);
        EXPECT_EQ(v.code, c.i == 0 ? ART_MOVETO : ART_LINETO);
        EXPECT_EQ(v.x, c.x);
        EXPECT_EQ(v.y, c.y);
    }
}

// Many frames of the generator's real values: every path is vertex 0 at
// (250 + r, 250) on the centre line, the other vertices where the formula
// puts them, all within 0..500, closed by a bit-for-bit copy of entry 0 and
// ended by ART_END at 0, 0. Frame n takes rand values 50n to 50n + 49.
TEST(StarPath, ManyFramesOfRealRandValues) {
    const int frames = 2000;
    std::vector<int> values = testing_support::glibc_rand_sequence(50 * frames);
    srand(1);  // rewinds the renderer's generator to its start-up state
    ArtVpath path[kPathEntries];
    for (int n = 0; n < frames; n++) {
        fill_star_path(path);
        const int *frame_values = &values[50 * n];
        std::vector<frame_check::Point> expected = frame_check::star(frame_values);
        ASSERT_EQ(path[0].code, ART_MOVETO);
        ASSERT_EQ(path[0].x, 250.0 + frame_values[0] * k) << "frame " << n;
        ASSERT_EQ(path[0].y, 250.0) << "frame " << n;
        for (int i = 1; i < 50; i++) {
            ASSERT_EQ(path[i].code, ART_LINETO);
            ASSERT_NEAR(path[i].x, expected[i].x, 1e-9) << "frame " << n << " vertex " << i;
            ASSERT_NEAR(path[i].y, expected[i].y, 1e-9) << "frame " << n << " vertex " << i;
        }
        for (int i = 0; i < 50; i++) {
            ASSERT_TRUE(path[i].x >= 0.0 && path[i].x <= 500.0) << "frame " << n << " vertex " << i;
            ASSERT_TRUE(path[i].y >= 0.0 && path[i].y <= 500.0) << "frame " << n << " vertex " << i;
        }
        ASSERT_EQ(path[50].code, ART_LINETO);
        ASSERT_EQ(memcmp(&path[50].x, &path[0].x, sizeof(double)), 0);
        ASSERT_EQ(memcmp(&path[50].y, &path[0].y, sizeof(double)), 0);
        ASSERT_EQ(path[51].code, ART_END);
        ASSERT_EQ(std::bit_cast<uint64_t>(path[51].x), 0u);
        ASSERT_EQ(std::bit_cast<uint64_t>(path[51].y), 0u);
    }
}

}  // namespace
