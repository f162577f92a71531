// Random paths through libart's antialiasing scan converter, for the
// differential test: the same source is linked once with the program's
// patched libart and once with Debian's binary libart, and each build, in
// its own process, prints one line per path:
//
//   fuzz SEED COUNT      paths 0 to COUNT - 1 of SEED
//   fuzz SEED -I         path I alone, its every row in full
//
// A line is the path's number and a hash of everything the converter gave:
// each row's start value and steps, and the 8-bit coverage that libart's
// gray renderer makes of them. The paths come from SEED alone, through
// exact double arithmetic (no libm beyond what the program itself calls),
// with coordinates whose floors stay ints (beyond, the conversion differs by
// machine in Debian's code itself),
// so every build and target makes the same ones.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <libart_lgpl/art_gray_svp.h>
#include <libart_lgpl/art_svp.h>
#include <libart_lgpl/art_svp_render_aa.h>
#include <libart_lgpl/art_svp_vpath.h>

#include "render/frame.h"
#include "render/tables.h"

// The renderer's frame buffer address, unused here.
uint32_t g_vram_base;

namespace {

struct Random {
    uint64_t state;
    uint64_t next() {  // splitmix64
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int below(int n) { return (int)(next() % (uint64_t)n); }
    double unit() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double in(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

struct Region {
    int x0, y0, x1, y1;
};

// A coordinate on, or a hair beside, a whole or half pixel, or anywhere.
double near_grid(Random &r, double lo, double hi) {
    double v = (double)(int64_t)r.in(lo, hi);
    switch (r.below(6)) {
    case 0: return v;
    case 1: return v + r.below(8) * 0.125;  // slopes of few bits: products on a tie
    case 2: return v + 1e-9 * r.in(-1, 1);
    case 3: return v + r.in(-1, 1) * 2.3e-16 * (v < 0 ? -v : v);  // an ulp or so away
    default: return r.in(lo, hi);
    }
}

// One path: its vertices (closed, one subpath) and the region to render.
std::vector<ArtVpath> make_path(Random &r, Region &region) {
    std::vector<std::pair<double, double>> p;
    region = {0, 0, kRegionWidth, kRegionHeight};
    int kind = r.below(9);
    if (kind == 0 || kind == 8) {
        // the program's star, as it is or moved and scaled
        double scale = kind == 0 ? 1.0 : r.in(0.01, 3.0), dx = kind == 0 ? 0.0 : r.in(-300, 300),
               dy = kind == 0 ? 0.0 : r.in(-300, 300);
        for (int i = 0; i < kStarVertices; i++) {
            ArtVpath v = star_vertex(i, (int)(r.next() & 0x7fffffff));
            p.push_back({v.x * scale + dx, v.y * scale + dy});
        }
    } else {
        int n = 3 + r.below(kind == 2 ? 498 : 60);
        double lo = -30, hi = 540, sub = 0;
        switch (kind) {
        case 3: lo = -2000, hi = 2600; break;                          // beyond the region
        case 4: lo = r.in(-5, 520), hi = lo + r.in(0.001, 4); break;  // within a few pixels
        case 5: lo = -1e7, hi = 1e7; break;                           // huge
        case 6: sub = 1; break;                                       // on and beside the grid
        case 1: sub = 1, lo = r.in(-5, 500), hi = lo + r.in(2, 40); break;  // the same, close up
        default: break;
        }
        for (int i = 0; i < n; i++) {
            double x = sub ? near_grid(r, lo, hi) : r.in(lo, hi), y = sub ? near_grid(r, lo, hi) : r.in(lo, hi);
            p.push_back({x, y});
            int degenerate = r.below(12);
            if (degenerate == 0)
                p.push_back({x, y});  // a repeated vertex
            else if (degenerate == 1)
                p.push_back({x + r.in(-40, 40), y});  // a level edge
            else if (degenerate == 2)
                p.push_back({x, y + r.in(-40, 40)});  // an upright edge
            else if (degenerate == 3)
                p.push_back({x + r.in(-1, 1) * 1e-7, y + r.in(-1, 1) * 1e-7});  // a tiny edge
            else if (degenerate <= 6) {
                // a slope of 2^k: products of few bits by many, rounded on ties at times
                double t = (double)(r.below(40) - 20), k = (double)(1 << r.below(6)) * 0.25;
                p.push_back({x + k * t, y + t});
            }
        }
        if (kind == 7) {  // tiny coordinates: a shape of a few pixels at the origin, scaled down
            double s = r.below(2) ? 1e-3 : 1e-200;
            for (auto &v : p)
                v = {v.first * s, v.second * s};
        }
    }
    if (r.below(2))
        p.assign(p.rbegin(), p.rend());  // the other winding
    if (r.below(4) == 0) {
        int x0 = r.below(600) - 100, y0 = r.below(600) - 100;
        region = {x0, y0, x0 + 1 + r.below(520), y0 + 1 + r.below(520)};
    }
    std::vector<ArtVpath> path;
    for (size_t i = 0; i < p.size(); i++)
        path.push_back({i == 0 ? ART_MOVETO : ART_LINETO, p[i].first, p[i].second});
    path.push_back({ART_LINETO, p[0].first, p[0].second});
    path.push_back({ART_END, 0.0, 0.0});
    return path;
}

struct Hash {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    void add(uint32_t v) {
        for (int i = 0; i < 4; i++) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 0x100000001b3ull;
        }
    }
};

struct Rows {
    Hash hash;
    bool print = false;
};

void take_row(void *data, int y, int start, ArtSVPRenderAAStep *steps, int n_steps) {
    Rows &rows = *(Rows *)data;
    rows.hash.add((uint32_t)y);
    rows.hash.add((uint32_t)start);
    rows.hash.add((uint32_t)n_steps);
    if (rows.print)
        printf("y %d start %d steps %d:", y, start, n_steps);
    for (int i = 0; i < n_steps; i++) {
        rows.hash.add((uint32_t)steps[i].x);
        rows.hash.add((uint32_t)steps[i].delta);
        if (rows.print)
            printf(" %d:%d", steps[i].x, steps[i].delta);
    }
    if (rows.print)
        printf("\n");
}

uint64_t render(Random &r, bool print) {
    Region g;
    std::vector<ArtVpath> path = make_path(r, g);
    ArtSVP *svp = art_svp_from_vpath(path.data());
    Rows rows;
    rows.print = print;
    art_svp_render_aa(svp, g.x0, g.y0, g.x1, g.y1, take_row, &rows);
    std::vector<art_u8> gray((size_t)(g.x1 - g.x0) * (size_t)(g.y1 - g.y0));
    art_gray_svp_aa(svp, g.x0, g.y0, g.x1, g.y1, gray.data(), g.x1 - g.x0);
    for (art_u8 v : gray)
        rows.hash.add(v);
    art_svp_free(svp);
    return rows.hash.h;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SEED COUNT | SEED -PATH\n", argv[0]);
        return 2;
    }
    uint64_t seed = strtoull(argv[1], nullptr, 10);
    long count = strtol(argv[2], nullptr, 10);
    long only = count < 0 ? -count : -1;
    if (only >= 0)
        count = only + 1;
    for (long i = 0; i < count; i++) {
        Random r{seed * 0x100000001ull + (uint64_t)i};
        if (only >= 0 && i != only)
            continue;
        uint64_t h = render(r, only >= 0);
        printf("%ld %016llx\n", i, (unsigned long long)h);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
