// Random paths and renders through libart, for the differential test: the
// same source is linked once with the program's patched libart and once with
// Debian's binary libart, and each build, in its own process, prints one
// line per path:
//
//   fuzz SEED COUNT      paths 0 to COUNT - 1 of SEED
//   fuzz SEED -I         path I alone, its every row in full
//
// A line is the path's number, a hash of everything libart gave, and the
// path's and the gradient's classes. What is hashed: each row's start value
// and steps from the antialiasing scan converter, the 8-bit coverage that
// libart's gray renderer makes of them, and the buffer of an art_render of
// the path (SVP mask) with a linear gradient, in a random format (1 to 4
// channels, depth 8 or 16, each alpha type), region and row stride, once or
// twice with the same gradient (the second reads the kept colours). A
// render that Debian's own asserts stop, or that loops (3 channels of depth
// 8 are Debian's code alone there), is hashed as such.
//
// The paths and gradients come from SEED alone, through exact double
// arithmetic (no libm beyond what the program itself calls), so every build
// and target makes the same ones. The "extreme" classes put +-0,
// subnormals, +-1e308, +-inf, NaN and values beyond an int into the path's
// coordinates or the gradient's doubles: there Debian's own code converts
// doubles beyond an int, which differs by machine, so such lines are only
// comparable between builds on one machine.
#include <csetjmp>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/time.h>

#include <libart_lgpl/art_gray_svp.h>
#include <libart_lgpl/art_render.h>
#include <libart_lgpl/art_render_gradient.h>
#include <libart_lgpl/art_render_svp.h>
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

// A double at an edge of the arithmetic: zeros, subnormals, the ends of the
// normal range, infinities, a NaN, and values beyond an int.
double extreme(Random &r) {
    static const double values[] = {0.0, -0.0, 4.9e-324, -4.9e-324, 1.5e-310, -2.2250738585072014e-308,
                                    1e308, -1e308, 1.7976931348623157e308, -1.7976931348623157e308,
                                    HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""), 2147483648.0,
                                    -2147483649.0, 1e10, -4e18};
    return values[r.below((int)(sizeof values / sizeof values[0]))];
}

const char *const kPathClasses[] = {"star", "polygon-close-up", "polygon-500", "beyond", "few-pixels",
                                    "huge", "grid", "tiny", "star-moved", "extreme"};

// One path: its vertices (closed, one subpath) and the region to render.
std::vector<ArtVpath> make_path(Random &r, Region &region, int &kind) {
    std::vector<std::pair<double, double>> p;
    region = {0, 0, kRegionWidth, kRegionHeight};
    kind = r.below(10);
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
            } else if (degenerate == 7 && x > 0) {
                // a slope of k plus half an ulp of x: the row's x steps on a tie at times
                double t = (double)(1 + r.below(8)), k = (double)(1 << r.below(4)) * 0.25,
                       h = (std::nextafter(x, HUGE_VAL) - x) * 0.5;
                p.push_back({x + (k + h) * t, y + t});
            }
        }
        if (kind == 7) {  // tiny coordinates: a shape of a few pixels at the origin, scaled down
            double s = r.below(2) ? 1e-3 : 1e-200;
            for (auto &v : p)
                v = {v.first * s, v.second * s};
        }
        // a few coordinates at an edge of the arithmetic (not under the
        // sanitizers: there Debian's own code overflows ints, which stops them)
        if (kind == 9 && getenv("GD_FUZZ_FINITE_PATHS") == nullptr)
            for (int k = 1 + r.below(3); k > 0; k--) {
                auto &v = p[(size_t)r.below((int)p.size())];
                (r.below(2) ? v.first : v.second) = extreme(r);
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

// A linear gradient: finite values of the demo's scale, or (class
// "extreme") with doubles at the edges; 1 to 16 stops, their offsets in
// order, equal or out of order; each spread.
struct Gradient {
    std::vector<ArtGradientStop> stops;
    ArtGradientLinear linear;
    bool extreme;
};

// Three channels of depth 8 have a renderer of their own, Debian's code
// that the patches leave as it is, which writes out of its buffer for stops
// out of order or far from 0 to 1: there the stops rise and every double is
// finite.
Gradient make_gradient(Random &r, int n_chan, bool debians_own) {
    Gradient g;
    g.extreme = !debians_own && r.below(3) == 0;
    int n = 1 + r.below(16);
    g.stops.resize((size_t)n);
    int order = debians_own ? 0 : r.below(4);  // rising, equal, falling, any
    double base = r.in(-0.3, 1.0);
    bool no_alpha = r.below(2);  // every stop's alpha 0: the direct add
    for (int i = 0; i < n; i++) {
        ArtGradientStop &st = g.stops[(size_t)i];
        memset(&st, 0, sizeof st);
        switch (order) {
        case 0: st.offset = n == 1 ? base : base + (1.3 - base) * i / (n - 1); break;
        case 1: st.offset = r.below(3) ? base : base + r.below(4) * 0.25; break;
        case 2: st.offset = 1.2 - (1.3 - base) * i / n; break;
        default: st.offset = r.in(-0.3, 1.3); break;
        }
        if (r.below(4) == 0)
            st.offset = (double)(int)(st.offset * 8) / 8;  // on a power-of-two grid
        for (int j = 0; j <= n_chan; j++) {
            int v = r.below(3) == 0 ? 0 : r.below(3) == 0 ? 0xffff : r.below(0x10000);
            st.color[j] = (ArtPixMaxDepth)(i > 0 && r.below(3) == 0 ? g.stops[(size_t)i - 1].color[j] : v);
        }
        if (no_alpha)
            st.color[n_chan] = 0;
    }
    double scale = r.below(4) == 0 ? 1.0 : 1.0 / 512;
    g.linear = {r.in(-3, 3) * scale, r.in(-3, 3) * scale, r.in(-2, 2), (ArtGradientSpread)r.below(3), n, nullptr};
    if (g.extreme) {
        double *d[] = {&g.linear.a, &g.linear.b, &g.linear.c};
        for (int k = 1 + r.below(3); k > 0; k--) {
            int which = r.below(3 + n);
            (which < 3 ? *d[which] : g.stops[(size_t)(which - 3)].offset) = extreme(r);
        }
    }
    g.linear.stops = g.stops.data();
    return g;
}

// A render that Debian's asserts stop (abort) or that loops (the timer)
// comes back here.
sigjmp_buf g_escape;
volatile sig_atomic_t g_escaping = 0;

void escape(int sig) {
    if (g_escaping)
        siglongjmp(g_escape, sig);
    signal(sig, SIG_DFL);
    raise(sig);
}

// CPU seconds a render may take before it counts as looping.
double render_budget() {
    const char *s = getenv("GD_FUZZ_RENDER_SECONDS");
    return s != nullptr && atof(s) > 0 ? atof(s) : 2.0;
}

void set_timer(double seconds) {
    struct itimerval t = {};
    t.it_value.tv_sec = (long)seconds;
    t.it_value.tv_usec = (long)((seconds - (double)(long)seconds) * 1e6);
    setitimer(ITIMER_VIRTUAL, &t, nullptr);
}

// art_render_invoke (which frees the render): 0, or the signal that ended it.
int invoke(ArtRender *render) {
    int ended = sigsetjmp(g_escape, 1);
    if (ended == 0) {
        g_escaping = 1;
        set_timer(render_budget());
        art_render_invoke(render);
    }
    set_timer(0);
    g_escaping = 0;
    return ended;
}

// The path through art_render with a gradient, into a buffer of a random
// format and stride, once or twice with the same gradient: the buffer's
// bytes, or how the render ended.
void render_gradient(Random &r, ArtSVP *svp, Hash &hash, bool &extreme_gradient, bool print) {
    int n_chan = 1 + r.below(4), depth = r.below(2) ? 8 : 16;
    ArtAlphaType alpha = (ArtAlphaType)r.below(3);
    int bytes = depth / 8, pixel = (n_chan + (alpha != ART_ALPHA_NONE)) * bytes;
    int big = r.below(50) == 0;
    int w = big ? 1 + r.below(512) : 1 + r.below(r.below(4) == 0 ? 160 : 24);
    int h = big ? 1 + r.below(512) : 1 + r.below(r.below(4) == 0 ? 160 : 24);
    int x0 = r.below(4) == 0 ? r.below(1200) - 300 : r.below(540) - 20;
    int y0 = r.below(4) == 0 ? r.below(1200) - 300 : r.below(540) - 20;
    int rowstride = w * pixel + bytes * r.below(5), offset = bytes * r.below(4);
    Gradient g = make_gradient(r, n_chan, n_chan == 3 && depth == 8);
    extreme_gradient = g.extreme;
    int times = 1 + r.below(2), opacity = r.below(5) == 0 ? r.below(0x10001) : 0x10000;
    bool clear = r.below(8) == 0;
    std::vector<art_u8> buffer((size_t)offset + (size_t)rowstride * (size_t)h);
    for (size_t i = 0; i < buffer.size(); i++)
        buffer[i] = (art_u8)(r.next() >> 56);
    ArtPixMaxDepth clear_colour[ART_MAX_CHAN + 1] = {0x1234, 0xffff, 0, 0x8000, 0x7f7f};
    if (print) {
        printf("render %d channels, depth %d, alpha %d, %d x %d at %d, %d, stride %d, %d times%s; gradient %a %a %a "
               "spread %d, stops:",
               n_chan, depth, (int)alpha, w, h, x0, y0, rowstride, times, clear ? ", cleared" : "", g.linear.a,
               g.linear.b, g.linear.c, (int)g.linear.spread);
        for (const ArtGradientStop &st : g.stops)
            printf(" %a", st.offset);
        printf("\n");
        fflush(stdout);
    }
    int ended = 0;
    for (int t = 0; t < times && ended == 0; t++) {
        ArtRender *render = art_render_new(x0, y0, x0 + w, y0 + h, buffer.data() + offset, rowstride, n_chan,
                                           depth, alpha, nullptr);
        if (clear && t == 0)
            art_render_clear(render, clear_colour);
        art_render_svp(render, svp);
        if (opacity != 0x10000)
            art_render_mask_solid(render, opacity);
        art_render_gradient_linear(render, &g.linear, ART_FILTER_NEAREST);
        ended = invoke(render);
    }
    if (print)
        printf("render %s\n", ended == SIGABRT ? "stopped by an assert" : ended ? "looping" : "done");
    hash.add((uint32_t)ended);
    if (ended == 0)
        for (art_u8 v : buffer)
            hash.add(v);
}

struct Result {
    uint64_t hash;
    int path_class;
    bool extreme_gradient;
};

Result render(Random &r, bool print) {
    Region g;
    Result result;
    std::vector<ArtVpath> path = make_path(r, g, result.path_class);
    ArtSVP *svp = art_svp_from_vpath(path.data());
    Rows rows;
    rows.print = print;
    art_svp_render_aa(svp, g.x0, g.y0, g.x1, g.y1, take_row, &rows);
    std::vector<art_u8> gray((size_t)(g.x1 - g.x0) * (size_t)(g.y1 - g.y0));
    art_gray_svp_aa(svp, g.x0, g.y0, g.x1, g.y1, gray.data(), g.x1 - g.x0);
    for (art_u8 v : gray)
        rows.hash.add(v);
    render_gradient(r, svp, rows.hash, result.extreme_gradient, print);
    art_svp_free(svp);
    result.hash = rows.hash.h;
    return result;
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
    signal(SIGABRT, escape);
    signal(SIGVTALRM, escape);
    for (long i = 0; i < count; i++) {
        Random r{seed * 0x100000001ull + (uint64_t)i};
        if (only >= 0 && i != only)
            continue;
        Result result = render(r, only >= 0);
        printf("%ld %016llx %s %s\n", i, (unsigned long long)result.hash, kPathClasses[result.path_class],
               result.extreme_gradient ? "extreme" : "finite");
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
