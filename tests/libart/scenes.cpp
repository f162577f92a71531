// Renders scenes through libart and writes every resulting buffer to stdout,
// for the exactness test to compare between builds. The same source is
// linked once with the program's patched libart and once with Debian's
// binary libart; each build runs in its own process, since both libraries
// define the same symbols.
//
//   scenes demo N FILL     the program's first N frames
//   scenes cases FILL      the table of shapes, gradients and render regions
//   scenes edges FILL      the table's gradients with doubles at the edges
//   scenes past-the-last-stop FILL  a render that Debian's asserts stop
//   scenes threads N FILL  two threads at once, each through the table's
//                          renders in the program's region N times, one
//                          forwards and one backwards, so that their
//                          gradients differ; each thread's buffers in turn
//
// FILL seeds the bytes left on the heap before each render: the two builds
// are run with different seeds, so output that depends on heap contents
// that libart never wrote shows as a difference.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <libart_lgpl/art_render_gradient.h>
#include <libart_lgpl/art_render_svp.h>
#include <libart_lgpl/art_svp.h>
#include <libart_lgpl/art_svp_vpath.h>

#include "render/frame.h"
#include "render/tables.h"
#include "tests/libart/scenes.h"

// The renderer's frame buffer address; the scenes render into their own.
uint32_t g_vram_base;

namespace {

using namespace art_scenes;

// Each thread's own: its heap fill and where its buffers go.
thread_local unsigned g_fill = 1;
thread_local FILE *g_out = stdout;

// Leaves blocks of the sizes libart allocates on the heap, filled with bytes
// that change with every render, so that its next allocations get them.
void dirty_heap() {
    const size_t sizes[] = {512 * 5, 512 * 9, 513 * 8, 513 * 4, 1 * 5, 264 * 5, 64, 200, 1248};
    std::vector<void *> blocks;
    for (size_t size : sizes) {
        g_fill = g_fill * 1103515245u + 12345u;
        void *p = malloc(size);
        if (p != nullptr)
            memset(p, (int)(g_fill >> 16), size);
        blocks.push_back(p);
    }
    for (void *p : blocks)
        free(p);
}

void emit(const std::string &label, const Canvas &canvas, const std::vector<uint8_t> &bytes) {
    Record r{};
    snprintf(r.label, sizeof r.label, "%s", label.c_str());
    r.size = (uint32_t)bytes.size();
    r.rowstride = (uint32_t)canvas.rowstride();
    r.pixel_bytes = (uint32_t)canvas.pixel_bytes();
    fwrite(&r, sizeof r, 1, g_out);
    fwrite(bytes.data(), 1, bytes.size(), g_out);
}

// The custom mask source: runs out of order and overlapping, one of them
// with a negative alpha, as a driver outside libart may hand them over.
struct OddRuns {
    ArtMaskSource super;
};

int odd_runs_can_drive(ArtMaskSource *, ArtRender *) { return 20; }

void odd_runs_invoke(ArtMaskSource *, ArtRender *render) {
    art_u8 *dest = render->pixels;
    int x0 = render->x0, x1 = render->x1, w = x1 - x0;
    for (int y = render->y0; y < render->y1; y++) {
        ArtRenderMaskRun *run = render->run;
        int k = y % 4;
        if (k == 0) {  // overlapping and out of order
            int xs[] = {x0, x0 + w / 2, x0 + w / 4, x0 + (3 * w) / 4, x1};
            int alphas[] = {0xff8000, 0x7f8000, -0xff0000 + 0x8000, 0x8000, 0x8000};
            for (int i = 0; i < 5; i++)
                run[i] = {xs[i], alphas[i]};
            render->n_run = 5;
        } else if (k == 1) {  // in order, whole row, alpha from the row
            run[0] = {x0, 0x8000 + 0x1000 * y};
            run[1] = {x1, 0x8000};
            render->n_run = 2;
        } else {  // no run, a lone end mark
            run[0] = {x0, 0xff8000};
            render->n_run = k - 2;
        }
        art_render_invoke_callbacks(render, dest, y);
        dest += render->rowstride;
    }
}

// The custom mask source that numbers rows outside the region: every
// third row as one above it, every third as one below it, the rest as
// themselves, with runs in order (a full one, a partial one, a gap).
void rows_outside_invoke(ArtMaskSource *, ArtRender *render) {
    art_u8 *dest = render->pixels;
    int x0 = render->x0, x1 = render->x1, w = x1 - x0;
    for (int y = render->y0; y < render->y1; y++) {
        ArtRenderMaskRun *run = render->run;
        int k = y - render->y0;
        int label = k % 3 == 0 ? render->y0 - 1 - k : k % 3 == 1 ? render->y1 + k : y;
        run[0] = {x0, 0xff8000};
        run[1] = {x0 + w / 3, 0x8000 + 0x3100 * (k % 64)};
        run[2] = {x0 + (2 * w) / 3, 0x8000};
        run[3] = {x1, 0x8000};
        render->n_run = 4;
        art_render_invoke_callbacks(render, dest, label);
        dest += render->rowstride;
    }
}

void odd_runs_prepare(ArtMaskSource *, ArtRender *, art_boolean) {}
void odd_runs_done(ArtRenderCallback *, ArtRender *) {}

// One render into the canvas's bytes, through the program's calls (and,
// where the case asks for it, an opacity or the custom mask source).
void render(const Case &c, const Canvas &canvas, std::vector<uint8_t> &bytes) {
    dirty_heap();
    const Region &r = canvas.region;
    art_u8 *pixels = bytes.data() + r.byte_offset + (size_t)r.y0 * canvas.rowstride() +
                     (size_t)r.x0 * canvas.pixel_bytes();
    ArtRender *render = art_render_new(r.x0, r.y0, r.x1, r.y1, pixels, canvas.rowstride(), r.n_chan, r.depth,
                                       r.alpha, nullptr);
    ArtSVP *svp = nullptr;
    static OddRuns odd = {{{nullptr, odd_runs_done}, odd_runs_can_drive, odd_runs_invoke, odd_runs_prepare}};
    static OddRuns outside = {{{nullptr, odd_runs_done}, odd_runs_can_drive, rows_outside_invoke, odd_runs_prepare}};
    if (c.driver == Driver::kSvp) {
        svp = art_svp_from_vpath(const_cast<ArtVpath *>(c.shape->data()));
        art_render_svp(render, svp);
    } else {
        art_render_add_mask_source(render, c.driver == Driver::kOddRuns ? &odd.super : &outside.super);
    }
    if (c.opacity != 0x10000)
        art_render_mask_solid(render, c.opacity);
    ArtGradientLinear gradient = *c.gradient;
    std::vector<ArtGradientStop> stops(gradient.stops, gradient.stops + gradient.n_stops);
    gradient.stops = stops.data();
    art_render_gradient_linear(render, &gradient, ART_FILTER_NEAREST);
    art_render_invoke(render);
    if (svp != nullptr)
        art_svp_free(svp);
}

// Both buffers after each render: the one that keeps every earlier render's
// paint, and a freshly zeroed one, so that wrap-around hides nothing.
void render_both(const std::string &label, const Case &c, Canvas &canvas) {
    render(c, canvas, canvas.accumulated);
    emit(label + " accumulated", canvas, canvas.accumulated);
    std::vector<uint8_t> fresh(canvas.accumulated.size(), 0);
    render(c, canvas, fresh);
    emit(label + " zeroed", canvas, fresh);
}

void demo(int frames) {
    Canvas canvas(demo_region());
    ArtGradientStop stops[kStopCount];
    memcpy(stops, kGradientStops, sizeof stops);
    ArtGradientLinear gradient = {kGradientA, kGradientB, kGradientC, ART_GRADIENT_PAD, kStopCount, stops};
    std::vector<ArtVpath> path(kPathEntries);
    for (int n = 0; n < frames; n++) {
        fill_star_path(path.data());
        Case c = {&path, &gradient, 0x10000};
        render_both("frame " + std::to_string(n), c, canvas);
    }
}

void cases(const std::vector<Step> &order) {
    std::vector<Canvas> canvases;
    for (const Region &r : regions())
        canvases.emplace_back(r);
    for (const Step &s : order)
        render_both(s.label, s.c, canvases[s.region]);
}

// Copies a thread's buffers, kept in a file of its own, to stdout.
bool copy_out(FILE *f) {
    if (f == nullptr || fflush(f) != 0 || fseek(f, 0, SEEK_SET) != 0)
        return false;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        if (fwrite(buf, 1, n, stdout) != n)
            return false;
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// A gradient whose last stop falls short of 1 by less than libart's
// epsilon, at an offset past it, in Debian's own 3-channel 8-bit renderer:
// its asserts stop the program there.
void past_the_last_stop() {
    Region r = {0, 0, 4, 1, 3, 8, ART_ALPHA_NONE};
    Canvas canvas(r);
    ArtGradientStop stops[2] = {};
    stops[0].offset = 0.0;
    stops[1].offset = 0.9999995;
    stops[1].color[0] = 0xffff;
    static const ArtGradientLinear gradient = {0.0, 0.0, 0.9999999, ART_GRADIENT_PAD, 2, stops};
    static const std::vector<ArtVpath> square = {{ART_MOVETO, 0, 0}, {ART_LINETO, 4, 0}, {ART_LINETO, 4, 1},
                                                 {ART_LINETO, 0, 1}, {ART_LINETO, 0, 0}, {ART_END, 0, 0}};
    render_both("past the last stop", {&square, &gradient, 0x10000}, canvas);
}

bool threads(int rounds, unsigned fill) {
    std::vector<Step> steps;
    Region demo = demo_region();
    for (const Step &s : case_order()) {
        const Region &r = regions()[s.region];
        if (r.x0 == demo.x0 && r.y0 == demo.y0 && r.x1 == demo.x1 && r.y1 == demo.y1 && r.n_chan == demo.n_chan &&
            r.depth == demo.depth && r.alpha == demo.alpha)
            steps.push_back(s);
    }
    FILE *out[2] = {tmpfile(), tmpfile()};
    if (out[0] == nullptr || out[1] == nullptr)
        return false;
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; t++)
        workers.emplace_back([&, t] {
            g_fill = fill + (unsigned)t;
            g_out = out[t];
            Canvas canvas(demo);
            for (int round = 0; round < rounds; round++)
                for (size_t i = 0; i < steps.size(); i++) {
                    const Step &s = steps[t == 0 ? i : steps.size() - 1 - i];
                    render_both("thread " + std::to_string(t) + " round " + std::to_string(round) + " " + s.label,
                                s.c, canvas);
                }
        });
    for (std::thread &w : workers)
        w.join();
    return copy_out(out[0]) && copy_out(out[1]);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && strcmp(argv[1], "demo") == 0 && argc == 4) {
        g_fill = (unsigned)atoi(argv[3]);
        demo(atoi(argv[2]));
    } else if (argc == 3 && (strcmp(argv[1], "cases") == 0 || strcmp(argv[1], "edges") == 0)) {
        g_fill = (unsigned)atoi(argv[2]);
        cases(strcmp(argv[1], "cases") == 0 ? case_order() : edge_order());
    } else if (argc == 3 && strcmp(argv[1], "past-the-last-stop") == 0) {
        past_the_last_stop();
    } else if (argc == 4 && strcmp(argv[1], "threads") == 0) {
        if (!threads(atoi(argv[2]), (unsigned)atoi(argv[3])))
            return 1;
    } else {
        fprintf(stderr, "usage: %s demo N FILL | cases FILL | edges FILL | past-the-last-stop FILL | threads N FILL\n", argv[0]);
        return 2;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
