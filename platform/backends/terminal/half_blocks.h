// A picture drawn on a chafa canvas as upper half blocks, two pixels a
// cell: the cell's foreground the pixel above, its background the one
// below, from the picture shrunk by area averaging. chafa then prints the
// cells and maps their colours to what the terminal has. Its own fitting
// of a picture to cells costs about 7 us a cell (make bench: Terminal*).
#pragma once

#include <chafa.h>

#include <cstdint>
#include <vector>

#include "platform/backends/terminal/shrink.h"

namespace psp {

constexpr gunichar kUpperHalfBlock = 0x2580;

class HalfBlocks {
public:
    HalfBlocks() = default;
    // For canvas, of width x height cells, and pictures of picture_width x
    // picture_height.
    HalfBlocks(ChafaCanvas *canvas, int picture_width, int picture_height, int width, int height);
    // Puts the picture (8-bit RGB rows) on the canvas.
    void draw(const uint8_t *rgb);

private:
    ChafaCanvas *canvas_ = nullptr;
    int width_ = 0, height_ = 0;
    Shrinker shrinker_;
    std::vector<uint8_t> pixels_;  // the picture shrunk, width x 2 height
};

}  // namespace psp
