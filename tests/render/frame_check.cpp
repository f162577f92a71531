#include "tests/render/frame_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/model/vram.h"

// The program defines it in its entry; the tests point it at video memory.
uint32_t g_vram_base;

namespace frame_check {

namespace {

constexpr int kWidth = 512;
constexpr int kRows = 512;
constexpr double kMargin = 1.5;

// The gradient's stops, 16-bit values of channels 0 to 3.
struct Stop {
    double offset;
    int value[4];
};
constexpr Stop kStops[3] = {
    {0.0, {0x7FFF, 0, 0, 0x7FFF}},
    {0.5, {0, 0, 0, 0x1000}},
    {1.0, {0, 0x7FFF, 0, 0x7FFF}},
};

double squared_distance_to_segment(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double s = len2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    double ex = p.x - (a.x + s * dx), ey = p.y - (a.y + s * dy);
    return ex * ex + ey * ey;
}

// Crossing-number test, and whether the point is more than kMargin from every edge.
bool inside(const std::vector<Point> &star, Point p, bool &clear) {
    bool in = false;
    clear = true;
    for (size_t i = 0, j = star.size() - 1; i < star.size(); j = i++) {
        Point a = star[j], b = star[i];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            in = !in;
        if (clear && squared_distance_to_segment(p, a, b) <= kMargin * kMargin)
            clear = false;
    }
    return in;
}

int wrapped_difference(int a, int b) {
    int d = ((a - b) % 256 + 256) % 256;
    return std::min(d, 256 - d);
}

}  // namespace

uint8_t *frame_buffer() {
    std::string error;
    if (!psp::vram_map(error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    g_vram_base = psp::kVramUncached;
    return (uint8_t *)(uintptr_t)g_vram_base;
}

void fill_sentinel(uint8_t *vram) {
    // Each byte at most 0x7F, so the first paint over it (at most 0x7F) cannot wrap.
    for (uint32_t i = 0; i < (uint32_t)kVramBytes; i++)
        vram[i] = (uint8_t)(((i * 2654435761u) >> 24) & 0x7F);
}

std::vector<uint8_t> snapshot(const uint8_t *vram) { return std::vector<uint8_t>(vram, vram + kVramBytes); }

std::vector<Point> star(const int *values) {
    std::vector<Point> points;
    for (int i = 0; i < 50; i++) {
        long double r = values[i] * 250.0L / 2147483647.0L;
        long double theta = i * (2 * 3.14159265358979323846264L / 50);
        points.push_back({(double)(250 + r * cosl(theta)), (double)(250 - r * sinl(theta))});
    }
    return points;
}

// How libart composites this paint, found by experiment: the render has four
// colour channels and no alpha channel, so each stop's color[4] (0) is the
// paint's alpha. libart takes the paint as premultiplied colour of opacity 0
// and composites it over the pixel: paint + pixel * (1 - 0). Under full
// coverage the paint is thus added to what was there, per 8-bit channel,
// wrapping past 255. The paint: each channel's 16-bit value interpolated
// linearly between the stops at t = 0.003 x - 0.0015 y + 0.1 (pixel centre),
// t clamped to 0..1, then scaled to 8 bits (/ 257).
int paint(int x, int y, int c) {
    double t = std::clamp(0.003 * (x + 0.5) - 0.0015 * (y + 0.5) + 0.1, 0.0, 1.0);
    const Stop &lo = t < 0.5 ? kStops[0] : kStops[1];
    const Stop &hi = t < 0.5 ? kStops[1] : kStops[2];
    double f = (t - lo.offset) / (hi.offset - lo.offset);
    double v16 = lo.value[c] + f * (hi.value[c] - lo.value[c]);
    return (int)std::lround(v16 / 257.0);
}

bool well_outside(const std::vector<Point> &star_points, int x, int y) {
    bool clear;
    return !inside(star_points, {x + 0.5, y + 0.5}, clear) && clear;
}

void expect_frame(const std::vector<uint8_t> &before, const uint8_t *after, const int *values) {
    std::vector<Point> points = star(values);
    int wrong = 0, painted = 0, kept = 0;
    auto report = [&](int x, int y, const char *what) {
        if (++wrong <= 5) {
            size_t at = (size_t)y * kRowBytes + 4 * (size_t)x;
            ADD_FAILURE() << what << " at (" << x << ", " << y << "): before "
                          << (int)before[at] << " " << (int)before[at + 1] << " " << (int)before[at + 2] << " "
                          << (int)before[at + 3] << ", after " << (int)after[at] << " " << (int)after[at + 1] << " "
                          << (int)after[at + 2] << " " << (int)after[at + 3];
        }
    };
    // Pixel (x, y) is 4 bytes at y * 2048 + 4 x; rows 512 on are outside the region.
    for (int y = 0; y < kVramBytes / kRowBytes; y++) {
        for (int x = 0; x < kWidth; x++) {
            size_t at = (size_t)y * kRowBytes + 4 * (size_t)x;
            bool untouched = memcmp(&before[at], &after[at], 4) == 0;
            if (y >= kRows || x > 500 || y > 500) {
                if (!untouched)
                    report(x, y, "changed beyond the star's reach");
                continue;
            }
            bool clear;
            bool in = inside(points, {x + 0.5, y + 0.5}, clear);
            if (!clear)
                continue;
            if (!in) {
                kept++;
                if (!untouched)
                    report(x, y, "changed outside the star");
                continue;
            }
            painted++;
            for (int c = 0; c < 4; c++)
                if (wrapped_difference(after[at + c], before[at + c] + paint(x, y, c)) > 2) {
                    report(x, y, "wrong paint inside the star");
                    break;
                }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels wrong";
    EXPECT_GT(painted, 1000) << "too few pixels well inside the star to judge";
    EXPECT_GT(kept, 1000) << "too few pixels well outside the star to judge";
}

}  // namespace frame_check
