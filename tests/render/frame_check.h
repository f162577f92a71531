// Checks a rendered frame against an oracle of its own: the star's polygon
// computed from the rand values, and a model of the paint libart composites.
#pragma once

#include <cstdint>
#include <vector>

namespace frame_check {

constexpr int kRowBytes = 2048;
constexpr int kVramBytes = 0x200000;

struct Point {
    double x, y;
};

// Maps video memory, points g_vram_base at its uncached view and returns that
// view. Null when the mapping failed (the test then fails with the reason).
uint8_t *frame_buffer();

// Fills all of video memory (the 512 x 512 region and the rows beyond it)
// with a pattern that differs from pixel to pixel.
void fill_sentinel(uint8_t *vram);

std::vector<uint8_t> snapshot(const uint8_t *vram);

// The 50 vertices the formula gives for rand values[0..49], computed in long
// double independently of the renderer.
std::vector<Point> star(const int *values);

// The paint's 8-bit value of channel c at pixel (x, y).
int paint(int x, int y, int c);

// Checks that one frame drawn from rand values[0..49] turned `before` into
// `after`: pixels well inside the star gained the paint, pixels well outside
// it and everything beyond column and row 500 are unchanged.
void expect_frame(const std::vector<uint8_t> &before, const uint8_t *after, const int *values);

// Pixels whose centre lies more than 1.5 px outside the star.
bool well_outside(const std::vector<Point> &star, int x, int y);

}  // namespace frame_check
