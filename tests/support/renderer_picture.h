// The desktop renderer's pictures, the oracle of the program's other homes
// (the console module in the emulator, the page in a browser).
#pragma once

#include <vector>

#include "tests/support/png.h"

namespace testing_support {

// The picture after `frames` frames: testLibart drawn into zeroed video
// memory at the console's address (g_vram_base at its uncached view), cut to
// the 480 x 272 RGB bytes the display shows. The rand() it calls is the test
// program's own, linked with --wrap=rand to a model of the home's C
// library; restart_rand starts that sequence anew first.
std::vector<unsigned char> renderer_picture(int frames, void (*restart_rand)());

// Fails the test unless the decoded picture (RGB, or RGB and an opaque
// alpha) is want; whose names the oracle in the failure.
void expect_picture(const Png &png, const std::vector<unsigned char> &want, const char *whose);

}  // namespace testing_support
