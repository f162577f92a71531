/*
 * Averages each picture down to one pixel per cell across and two down, then sets every cell's
 * character and colour pair directly on the canvas. The canvas pointer is kept between draws, so
 * the canvas must stay alive as long as draw() is called.
 */
#include "platform/backends/terminal/half_blocks.h"

namespace psp {

HalfBlocks::HalfBlocks(ChafaCanvas *canvas, int picture_width, int picture_height, int width, int height)
    : canvas_(canvas), width_(width), height_(height),
      shrinker_(picture_width, picture_height, width, 2 * height) {
    // A canvas gets its cells with its first drawing.
    const uint8_t black[3] = {0, 0, 0};
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, black, 1, 1, 3);
}

void HalfBlocks::draw(const uint8_t *rgb) {
    shrinker_.shrink(rgb, pixels_);
    auto packed = [&](int x, int y) {
        const uint8_t *p = &pixels_[((size_t)y * width_ + x) * 3];
        return p[0] << 16 | p[1] << 8 | p[2];
    };
    for (int y = 0; y < height_; y++)
        for (int x = 0; x < width_; x++) {
            chafa_canvas_set_char_at(canvas_, x, y, kUpperHalfBlock);
            // Cell row 3 takes pixel rows 6 and 7.
            chafa_canvas_set_colors_at(canvas_, x, y, packed(x, 2 * y), packed(x, 2 * y + 1));
        }
}

}  // namespace psp
