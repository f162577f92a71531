// The program's libart (Debian's source with our patches) against Debian's
// binary libart, frame by frame in one run, and the same scene through cairo
// and AGG as peers: they draw other pixels, so they count for time only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <agg_gradient_lut.h>
#include <cairo.h>

#include "bench/debian_libart.h"
#include "render/frame.h"
#include "render/tables.h"

namespace {

constexpr int kShapes = 128;
constexpr size_t kBufferBytes = (size_t)kRegionHeight * kRowStride;

// The program's first kShapes stars, as the renderer draws them.
const std::vector<ArtVpath> &stars() {
    static const std::vector<ArtVpath> paths = [] {
        std::vector<ArtVpath> p((size_t)kShapes * kPathEntries);
        srand(1);
        for (int i = 0; i < kShapes; i++)
            fill_star_path(&p[(size_t)i * kPathEntries]);
        return p;
    }();
    return paths;
}

ArtVpath *star(int n) { return const_cast<ArtVpath *>(&stars()[(size_t)(n % kShapes) * kPathEntries]); }

// One frame's five libart calls, through whichever library's functions.
template <typename Lib>
void draw(const Lib &lib, ArtVpath *path, art_u8 *pixels) {
    ArtGradientStop stops[kStopCount];
    memcpy(stops, kGradientStops, sizeof stops);
    ArtGradientLinear gradient = {kGradientA, kGradientB, kGradientC, ART_GRADIENT_PAD, kStopCount, stops};
    ArtSVP *svp = lib.svp_from_vpath(path);
    ArtRender *render = lib.render_new(0, 0, kRegionWidth, kRegionHeight, pixels, kRowStride, kChannels, kDepth,
                                       ART_ALPHA_NONE, nullptr);
    lib.render_svp(render, svp);
    lib.render_gradient_linear(render, &gradient, ART_FILTER_NEAREST);
    lib.render_invoke(render);
    lib.svp_free(svp);
}

const DebianLibart kPatched = {art_svp_from_vpath,         art_render_new,    art_render_svp,
                               art_render_gradient_linear, art_render_invoke, art_svp_free};

double seconds_of(const DebianLibart &lib, int n, art_u8 *pixels) {
    auto start = std::chrono::steady_clock::now();
    draw(lib, star(n), pixels);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration draws the same frame with both libraries, into buffers of
// their own; the counters give each one's time per frame and the ratio.
void PatchedAgainstDebian(benchmark::State &state) {
    DebianLibart debian;
    std::string why;
    if (!load_debian_libart(debian, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<art_u8> a(kBufferBytes), b(kBufferBytes);
    double patched_s = 0, debian_s = 0;
    int n = 0;
    for (auto _ : state) {
        patched_s += seconds_of(kPatched, n, a.data());
        debian_s += seconds_of(debian, n, b.data());
        n++;
    }
    state.counters["patched_ms"] = patched_s * 1e3 / n;
    state.counters["debian_ms"] = debian_s * 1e3 / n;
    state.counters["debian_over_patched"] = debian_s / patched_s;
}
BENCHMARK(PatchedAgainstDebian)->Unit(benchmark::kMillisecond)->Iterations(2 * kShapes);

// The gradient's offset is a x + b y + c: from the point where it is 0 to
// the one where it is 1, along (a, b).
void gradient_ends(double &x0, double &y0, double &x1, double &y1) {
    double n2 = kGradientA * kGradientA + kGradientB * kGradientB;
    x0 = -kGradientC * kGradientA / n2;
    y0 = -kGradientC * kGradientB / n2;
    x1 = x0 + kGradientA / n2;
    y1 = y0 + kGradientB / n2;
}

double channel(int stop, int j) { return kGradientStops[stop].color[j] / 65535.0; }

void Cairo(benchmark::State &state) {
    std::vector<unsigned char> pixels(kBufferBytes);
    cairo_surface_t *surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                   kRegionWidth, kRegionHeight, kRowStride);
    cairo_t *cr = cairo_create(surface);
    double x0, y0, x1, y1;
    gradient_ends(x0, y0, x1, y1);
    cairo_pattern_t *pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    for (int s = 0; s < kStopCount; s++)
        cairo_pattern_add_color_stop_rgba(pattern, kGradientStops[s].offset, channel(s, 2), channel(s, 1),
                                          channel(s, 0), channel(s, 3));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    int n = 0;
    for (auto _ : state) {
        const ArtVpath *p = star(n++);
        cairo_new_path(cr);
        for (; p->code != ART_END; p++)
            (p->code == ART_MOVETO ? cairo_move_to : cairo_line_to)(cr, p->x, p->y);
        cairo_close_path(cr);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_surface_flush(surface);
    }
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(Cairo)->Unit(benchmark::kMillisecond)->Iterations(2 * kShapes);

void Agg(benchmark::State &state) {
    std::vector<unsigned char> pixels(kBufferBytes);
    agg::rendering_buffer buffer(pixels.data(), kRegionWidth, kRegionHeight, kRowStride);
    agg::pixfmt_rgba32 format(buffer);
    agg::renderer_base<agg::pixfmt_rgba32> base(format);
    agg::rasterizer_scanline_aa<> rasterizer;
    agg::scanline_u8 scanline;
    agg::span_allocator<agg::rgba8> allocator;
    using Colours = agg::gradient_lut<agg::color_interpolator<agg::rgba8>, 256>;
    Colours colours;
    for (int s = 0; s < kStopCount; s++)
        colours.add_color(kGradientStops[s].offset,
                          agg::rgba8(agg::rgba(channel(s, 0), channel(s, 1), channel(s, 2), channel(s, 3))));
    colours.build_lut();
    // From the screen to the gradient's space, where x runs 0 to 100 as the offset runs 0 to 1.
    agg::trans_affine to_gradient(100 * kGradientA, -kGradientB, 100 * kGradientB, kGradientA, 100 * kGradientC, 0);
    agg::span_interpolator_linear<> interpolator(to_gradient);
    agg::gradient_x along;
    agg::span_gradient<agg::rgba8, agg::span_interpolator_linear<>, agg::gradient_x, Colours> spans(
        interpolator, along, colours, 0, 100);
    int n = 0;
    for (auto _ : state) {
        const ArtVpath *p = star(n++);
        rasterizer.reset();
        for (; p->code != ART_END; p++)
            if (p->code == ART_MOVETO)
                rasterizer.move_to_d(p->x, p->y);
            else
                rasterizer.line_to_d(p->x, p->y);
        agg::render_scanlines_aa(rasterizer, scanline, base, allocator, spans);
    }
}
BENCHMARK(Agg)->Unit(benchmark::kMillisecond)->Iterations(2 * kShapes);

}  // namespace
