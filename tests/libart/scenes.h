// The scenes that the exactness test renders with both libarts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libart_lgpl/art_render.h>
#include <libart_lgpl/art_render_gradient.h>
#include <libart_lgpl/art_vpath.h>

#include "tests/libart/record.h"

namespace art_scenes {

// A render region inside a 512 x 512 pixel canvas, and its pixel format;
// the canvas may start a few bytes into its buffer, off the word boundary.
struct Region {
    int x0, y0, x1, y1;
    int n_chan, depth;
    ArtAlphaType alpha;
    int byte_offset = 0;
};

struct Canvas {
    explicit Canvas(const Region &r) : region(r), accumulated((size_t)512 * rowstride() + r.byte_offset, 0) {}
    int pixel_bytes() const { return (region.n_chan + (region.alpha != ART_ALPHA_NONE)) * region.depth / 8; }
    int rowstride() const { return 512 * pixel_bytes(); }
    Region region;
    std::vector<uint8_t> accumulated;
};

// The custom mask sources that drive a render as no libart source does.
enum class Driver {
    kSvp,          // the shape's, libart's own
    kOddRuns,      // runs out of order, overlapping, a negative alpha
    kRowsOutside,  // in-order runs, but rows numbered outside the region
};

// One render: a shape (none: a custom mask source), a gradient, and the
// opacity (0x10000: none given).
struct Case {
    const std::vector<ArtVpath> *shape;
    const ArtGradientLinear *gradient;
    int opacity;
    Driver driver = Driver::kSvp;
};

struct Step {
    std::string label;
    Case c;
    int region;  // index into regions()
};

// The program's own region and format.
Region demo_region();
const std::vector<Region> &regions();
// Every case in an order where each of its parts both changes from one
// render to the next and comes back.
const std::vector<Step> &case_order();
// Gradients with doubles that are not finite or overflow, in most regions.
const std::vector<Step> &edge_order();

}  // namespace art_scenes
