// Constant tables of the frame renderer.
#pragma once

#include <libart_lgpl/art_render_gradient.h>
#include <libart_lgpl/art_vpath.h>

// Region rendered every frame: 512 x 512 pixels, 4 channels of 8 bits.
constexpr int kRegionWidth = 512;
constexpr int kRegionHeight = 512;
constexpr int kRowStride = 2048;
constexpr int kChannels = 4;
constexpr int kDepth = 8;

// Star centre and radius scale: r = rand() * kRadiusScale runs 0.0 to 250.0.
constexpr double kCentre = 250.0;
constexpr double kRadiusScale = 250.0 / 2147483647;
constexpr double kPi = 3.141592653589793;

// Gradient position along 0.003 x - 0.0015 y + 0.1, padded at both ends.
constexpr double kGradientA = 0.003;
constexpr double kGradientB = -0.0015;
constexpr double kGradientC = 0.1;
constexpr int kStopCount = 3;

extern const ArtGradientStop kGradientStops[kStopCount];

// The records keep the console's layout on every host.
static_assert(sizeof(ArtVpath) == 24, "ArtVpath must be 24 bytes");
static_assert(sizeof(ArtGradientStop) == 48, "ArtGradientStop must be 48 bytes");
