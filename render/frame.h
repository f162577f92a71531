// The frame renderer: one random 50-vertex star, filled with a three-stop
// linear gradient, rendered by libart straight into the frame buffer.
#pragma once

#include <cstdint>

#include <libart_lgpl/art_vpath.h>

// Address of the frame buffer's first byte (uncached view of video memory).
// Written once by main before the first frame, read by every frame.
extern uint32_t g_vram_base;

// Draws one frame into the 512 x 512 pixel region at g_vram_base.
void testLibart();

// Path layout: 50 star vertices, the closing copy of vertex 0, the end mark.
constexpr int kStarVertices = 50;
constexpr int kPathEntries = kStarVertices + 2;

// Vertex i of the star for one rand() value.
ArtVpath star_vertex(int i, int rand_value);

// Fills the 52-entry path with 50 rand() calls, one per vertex.
void fill_star_path(ArtVpath *path);
