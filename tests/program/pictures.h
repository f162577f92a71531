// The pictures the display shows after each frame on zeroed video memory,
// made here with the renderer itself.
#pragma once

#include <cstdint>
#include <vector>

// 480 x 272 RGB after 1, 2, ... frames.
std::vector<std::vector<uint8_t>> pictures_after_each_frame(int frames);
