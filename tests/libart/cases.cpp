// The table of cases beyond the program's own frames: shapes of either
// winding, gradients of every spread, and render regions of several
// formats, each meant to reach a path of libart's that the demo's star
// does not.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "render/frame.h"
#include "render/tables.h"
#include "tests/libart/scenes.h"

namespace art_scenes {
namespace {

using Polygon = std::vector<std::pair<double, double>>;

// Closed subpaths, one after the other, then the end mark.
std::vector<ArtVpath> shape(std::initializer_list<Polygon> polygons) {
    std::vector<ArtVpath> path;
    for (const Polygon &p : polygons) {
        for (size_t i = 0; i < p.size(); i++)
            path.push_back({i == 0 ? ART_MOVETO : ART_LINETO, p[i].first, p[i].second});
        path.push_back({ART_LINETO, p[0].first, p[0].second});
    }
    path.push_back({ART_END, 0.0, 0.0});
    return path;
}

Polygon rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// The program's kind of star, from fixed radii.
Polygon star() {
    Polygon p;
    unsigned v = 12345;
    for (int i = 0; i < kStarVertices; i++) {
        v = v * 1103515245u + 12345u;
        ArtVpath vertex = star_vertex(i, (int)(v & 0x7fffffff));
        p.push_back({vertex.x, vertex.y});
    }
    return p;
}

Polygon reversed(Polygon p) { return Polygon(p.rbegin(), p.rend()); }

const std::vector<std::vector<ArtVpath>> &shapes() {
    static const std::vector<std::vector<ArtVpath>> all = {
        shape({star()}),
        shape({reversed(star())}),  // wound the other way: negative coverage
        shape({{{256, 20}, {395, 448}, {31, 184}, {481, 184}, {117, 448}}}),  // pentagram: covered twice inside
        shape({{{100, 100}, {400, 300}, {400, 100}, {100, 300}}}),  // bow tie: one lobe each way
        shape({{{250.2, 250.2}, {250.7, 250.3}, {250.4, 250.8}}}),  // within one pixel
        shape({{{-100, -50}, {600, 20}, {450, 700}, {30, 560}}}),  // partly outside every region
        shape({rect(0, 0, 512, 512)}),  // touches columns 0 and 511 on every row
        shape({rect(0, 10, 1, 500), rect(200, 10, 201, 500), rect(511, 10, 512, 500)}),  // runs of one pixel
        shape({rect(50, 40, 450, 100), rect(50, 300, 450, 310)}),  // rows with no run between
        shape({rect(100.5, 60.25, 300.5, 420.75), reversed(rect(150, 100, 250, 200))}),  // partial edges, a hole
        // For the scan converter's whole rows in integers and where they end:
        shape({{{10.3, 100.2}, {500.7, 130.6}, {20.1, 101.9}}}),  // shallow edges: runs of many pixels
        shape({{{100, 50}, {228, 114}, {100, 178}, {36, 146}}}),  // slopes of 2 and 1/2 from whole pixels
        shape({{{0.25, 10.5}, {300.5, 40.25}, {0.75, 300.5}}}),  // edges in column 0, below x = 1
        shape({{{100.5, 200.25}, {3000.25, 200.75}, {100.5, 230.5}}}),  // an edge from x 100 to 3000 in a row
        // huge coordinates, slopes of 10^8 (no farther: beyond an int a floor's conversion differs by machine)
        shape({{{-1e8, 20.5}, {2e8, 21.5}, {256.5, 480.25}}}),
        shape({{{300.000001, 10}, {300.000002, 500}, {299.999999, 500}}}),  // a sliver below a pixel wide
        shape({{{100.5, -2e9}, {300.25, 2e9}, {120.75, 2e9}}}),  // y beyond 2^30 at both ends of its edges
        // x stepped row by row: dx = 1 + 2^-45 with x in [256, 512) is half an ulp of x beyond a whole
        // number of them, a tie on every row; x from 256 by -3 * 2^-47 goes into the binade below
        shape({{{300, 0}, {400 + 100 * 0x1p-45, 100}, {200, 100}}}),
        shape({{{256, 10}, {256 - 300 * 0x1p-47, 110}, {100, 60}}}),
    };
    return all;
}

// A stop: offset, then channels 0 to 4 (channel n_chan is the paint's alpha).
ArtGradientStop stop(double offset, std::initializer_list<int> channels) {
    ArtGradientStop s;
    memset(&s, 0, sizeof s);
    s.offset = offset;
    int j = 0;
    for (int c : channels)
        s.color[j++] = (ArtPixMaxDepth)c;
    return s;
}

struct Gradient {
    std::vector<ArtGradientStop> stops;
    ArtGradientLinear linear;
};

Gradient gradient(double a, double b, double c, ArtGradientSpread spread, std::vector<ArtGradientStop> stops) {
    Gradient g{std::move(stops), {}};
    g.linear = {a, b, c, spread, (int)g.stops.size(), nullptr};
    return g;
}

const std::vector<Gradient> &gradients() {
    static std::vector<Gradient> all = [] {
        std::vector<ArtGradientStop> demo(kGradientStops, kGradientStops + kStopCount);
        std::vector<ArtGradientStop> alpha = {stop(0.0, {0x7fff, 0x1234, 0, 0xffff, 0x4000}),
                                              stop(0.3, {0, 0xffff, 0x8000, 0x7fff, 0xffff}),
                                              stop(1.0, {0xffff, 0, 0xffff, 0, 0})};
        std::vector<Gradient> g;
        g.push_back(gradient(kGradientA, kGradientB, kGradientC, ART_GRADIENT_PAD, demo));
        // The demo's gradient with one part changed (a, b, c, the spread, a
        // stop's offset or colour), each time between two of the demo's own.
        std::vector<ArtGradientStop> moved = demo, recoloured = demo;
        moved[1].offset = 0.5 + 1.0 / 1024;
        recoloured[1].color[3] = 0x1100;
        for (const Gradient &variant :
             {gradient(kGradientA + 1.0 / 65536, kGradientB, kGradientC, ART_GRADIENT_PAD, demo),
              gradient(kGradientA, kGradientB - 1.0 / 65536, kGradientC, ART_GRADIENT_PAD, demo),
              gradient(kGradientA, kGradientB, kGradientC + 1.0 / 64, ART_GRADIENT_PAD, demo),
              gradient(kGradientA, kGradientB, kGradientC, ART_GRADIENT_REFLECT, demo),
              gradient(kGradientA, kGradientB, kGradientC, ART_GRADIENT_PAD, moved),
              gradient(kGradientA, kGradientB, kGradientC, ART_GRADIENT_PAD, recoloured)}) {
            g.push_back(variant);
            g.push_back(g.front());
        }
        g.push_back(gradient(0.01, 0.002, -0.3, ART_GRADIENT_REPEAT, alpha));
        g.push_back(gradient(-0.007, 0.0031, 1.7, ART_GRADIENT_REFLECT, alpha));
        // Stops not reaching 0 and 1, two at one offset, channels equal at both ends of a segment.
        g.push_back(gradient(0.0021, 0.0013, -0.05, ART_GRADIENT_PAD,
                             {stop(0.2, {0x5000, 0x5000, 0xffff, 0x2000, 0x1000}),
                              stop(0.45, {0x5000, 0x9000, 0xffff, 0x2000, 0x1000}),
                              stop(0.45, {0x0100, 0x9000, 0, 0x2000, 0x3000}),
                              stop(0.8, {0xff00, 0x0010, 0, 0x2000, 0x3000})}));
        // Offsets that land exactly on stops; gaps that are powers of two.
        g.push_back(gradient(1.0 / 256, 1.0 / 1024, 0.0, ART_GRADIENT_PAD,
                             {stop(0.0, {0, 0xffff, 0x7fff, 0x0101}), stop(0.25, {0xffff, 0, 0x7fff, 0x8080}),
                              stop(0.5, {0x1234, 0x4321, 0, 0xfefe}), stop(1.0, {0x8000, 0xffff, 0xffff, 0})}));
        g.push_back(gradient(0.0, 1.0 / 300, 0.0, ART_GRADIENT_PAD, demo));  // constant along each row
        // Offsets from -3 to beyond 20: many binades, both signs.
        g.push_back(gradient(0.05, 0.01, -3.0, ART_GRADIENT_REPEAT, alpha));
        // Steps far below a stop's spacing, across the middle stop.
        g.push_back(gradient(1e-9, 0.0, 0.5 - 256e-9, ART_GRADIENT_PAD, demo));
        // Exact steps through zero and whole numbers.
        g.push_back(gradient(0.125, -0.0625, -8.0, ART_GRADIENT_REPEAT, demo));
        // Offsets near 2^44, whose ulp is twice the step: each sum is a tie,
        // rounded to the even neighbour, and the rows start on odd and even ones.
        g.push_back(gradient(1.0 / 512, 1.0 / 256, 17592186044416.0 + 1.0 / 256, ART_GRADIENT_REPEAT, demo));
        // Falling offsets, five stops.
        g.push_back(gradient(-0.003, 0.0015, 0.9, ART_GRADIENT_PAD,
                             {stop(0.0, {0xffff, 0, 0, 0x7fff}), stop(0.1, {0, 0xffff, 0, 0x7fff}),
                              stop(0.5, {0, 0, 0xffff, 0x1000}), stop(0.7, {0x4000, 0x4000, 0x4000, 0}),
                              stop(1.0, {0, 0x7fff, 0, 0x7fff})}));
        for (Gradient &x : g)
            x.linear.stops = x.stops.data();
        return g;
    }();
    return all;
}

// Gradients with doubles that are not finite or whose sums overflow, which
// the library must paint as Debian's does too.
const std::vector<Gradient> &edge_gradients() {
    static std::vector<Gradient> all = [] {
        const double inf = HUGE_VAL, nan = std::nan("");
        std::vector<ArtGradientStop> demo(kGradientStops, kGradientStops + kStopCount);
        std::vector<ArtGradientStop> nan_stop = demo, minus_inf_stop = demo;
        nan_stop[1].offset = nan;
        minus_inf_stop[0].offset = -inf;
        std::vector<Gradient> g = {
            // a stop at -inf: the gap to the next is inf, interp inf / inf
            gradient(0.0, 0.0, 0.5, ART_GRADIENT_PAD,
                     {stop(-inf, {0x7fff, 0x7fff, 0, 0x7fff, 0}), stop(1.0, {0x7fff, 0, 0, 0x7fff, 0})}),
            // stops at -+1e308: their gap and an offset less the first overflow
            gradient(0.0, 0.0, 0.8e308, ART_GRADIENT_PAD,
                     {stop(-1e308, {0x7fff, 0x7fff, 0, 0x7fff, 0}), stop(1e308, {0x7fff, 0, 0, 0x7fff, 0})}),
            gradient(kGradientA, kGradientB, kGradientC, ART_GRADIENT_PAD, nan_stop),
            gradient(kGradientA, kGradientB, kGradientC, ART_GRADIENT_REFLECT, minus_inf_stop),
            gradient(kGradientA, kGradientB, inf, ART_GRADIENT_REPEAT, demo),  // every offset inf
            gradient(nan, kGradientB, kGradientC, ART_GRADIENT_PAD, demo),
            gradient(1e308, 0.0, -1e308, ART_GRADIENT_PAD, demo),  // offsets that overflow along the row
            gradient(4.9e-324, 1e-310, 0.5, ART_GRADIENT_PAD, demo),  // subnormal steps
        };
        for (Gradient &x : g)
            x.linear.stops = x.stops.data();
        return g;
    }();
    return all;
}

}  // namespace

Region demo_region() { return {0, 0, kRegionWidth, kRegionHeight, kChannels, kDepth, ART_ALPHA_NONE}; }

const std::vector<Region> &regions() {
    static const std::vector<Region> all = {
        {1, 0, 512, 512, 4, 8, ART_ALPHA_NONE},  // the demo's but for x0
        demo_region(),
        {0, 1, 512, 512, 4, 8, ART_ALPHA_NONE},  // the demo's but for y0
        {37, 20, 301, 200, 4, 8, ART_ALPHA_NONE},
        {500, 300, 512, 512, 4, 8, ART_ALPHA_NONE},
        {0, 0, 512, 512, 1, 8, ART_ALPHA_NONE},
        {0, 0, 512, 512, 4, 16, ART_ALPHA_NONE},
        {0, 0, 512, 512, 3, 8, ART_ALPHA_SEPARATE},
        {0, 0, 512, 512, 4, 8, ART_ALPHA_PREMUL},
        {0, 100, 512, 101, 4, 8, ART_ALPHA_NONE},
        {3, 2, 509, 510, 4, 8, ART_ALPHA_NONE, 1},  // the demo's format off the word boundary
        {0, 0, 2, 1, 4, 8, ART_ALPHA_NONE},          // two pixels
    };
    return all;
}

const std::vector<Step> &case_order() {
    static const std::vector<Step> all = [] {
        std::vector<Step> steps;
        size_t n_shapes = shapes().size() + 2;  // the last two: the custom mask sources
        size_t n_regions = regions().size(), n_gradients = gradients().size();
        int n = 0;
        // The first pass changes the gradient from one render to the next,
        // the second the region.
        for (int pass = 0; pass < 2; pass++)
            for (size_t i = 0; i < n_regions * n_gradients; i++, n++) {
                size_t r = pass == 0 ? i / n_gradients : i % n_regions;
                size_t g = pass == 0 ? i % n_gradients : i / n_regions;
                size_t s = (pass * 5 + r * 3 + g) % n_shapes;
                if (regions()[r].x1 - regions()[r].x0 < 4)
                    s %= shapes().size();  // a custom source's 5 runs need a row of 4 pixels
                Case c = {s < shapes().size() ? &shapes()[s] : nullptr, &gradients()[g].linear,
                          n % 7 == 3 ? 0x9000 : 0x10000,
                          s < shapes().size()      ? Driver::kSvp
                          : s == shapes().size() ? Driver::kOddRuns
                                                 : Driver::kRowsOutside};
                steps.push_back({"pass " + std::to_string(pass) + " region " + std::to_string(r) + " gradient " +
                                     std::to_string(g) + " shape " + std::to_string(s) +
                                     (c.opacity != 0x10000 ? " opacity" : ""),
                                 c, (int)r});
            }
        return steps;
    }();
    return all;
}

const std::vector<Step> &edge_order() {
    static const std::vector<Step> all = [] {
        std::vector<Step> steps;
        size_t n_regions = regions().size();
        // The edge gradients in every region but those of 3 channels of
        // depth 8, whose renderer (Debian's, unpatched) asserts or loops on
        // such offsets; two pixels covered by a rectangle first.
        static const std::vector<ArtVpath> two_pixels = shape({rect(0, 0, 2, 1)});
        for (size_t g = 0; g < edge_gradients().size(); g++)
            for (size_t r = n_regions; r-- > 0;) {
                const Region &region = regions()[r];
                if (region.n_chan == 3 && region.depth == 8)
                    continue;
                size_t s = (r + g) % shapes().size();
                Case c = {r == n_regions - 1 ? &two_pixels : &shapes()[s], &edge_gradients()[g].linear, 0x10000};
                steps.push_back({"edge gradient " + std::to_string(g) + " region " + std::to_string(r), c, (int)r});
            }
        return steps;
    }();
    return all;
}

}  // namespace art_scenes
