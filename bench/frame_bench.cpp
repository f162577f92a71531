// The cost of one frame, and how much of it is libart's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libart_lgpl/art_render_gradient.h>
#include <libart_lgpl/art_render_svp.h>
#include <libart_lgpl/art_svp.h>
#include <libart_lgpl/art_svp_vpath.h>

#include "platform/model/vram.h"
#include "render/frame.h"
#include "render/tables.h"

// The program defines it in its entry; here it points at video memory too.
uint32_t g_vram_base;

namespace {

// Every benchmark cycles through the program's first kShapes frames: the
// generator is rewound with srand(1) (its start-up state) every kShapes
// frames. The frame benchmarks run whole cycles, so they draw the same stars
// and their times compare.
constexpr int kShapes = 128;

bool map_video_memory(benchmark::State &state) {
    std::string error;
    if (!psp::vram_map(error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    g_vram_base = psp::kVramUncached;
    return true;
}

void Frame(benchmark::State &state) {
    if (!map_video_memory(state))
        return;
    int n = 0;
    for (auto _ : state) {
        if (n++ % kShapes == 0)
            srand(1);
        testLibart();
    }
}
BENCHMARK(Frame)->Unit(benchmark::kMicrosecond)->Iterations(2 * kShapes);

// The five libart calls (and the sorted vector path's release) on paths
// built beforehand.
void LibartCalls(benchmark::State &state) {
    if (!map_video_memory(state))
        return;
    std::vector<ArtVpath> paths((size_t)kShapes * kPathEntries);
    srand(1);
    for (int i = 0; i < kShapes; i++)
        fill_star_path(&paths[(size_t)i * kPathEntries]);
    ArtGradientStop stops[kStopCount];
    memcpy(stops, kGradientStops, sizeof stops);
    ArtGradientLinear gradient = {kGradientA, kGradientB, kGradientC, ART_GRADIENT_PAD, kStopCount, stops};
    int n = 0;
    for (auto _ : state) {
        ArtSVP *svp = art_svp_from_vpath(&paths[(size_t)(n++ % kShapes) * kPathEntries]);
        ArtRender *render = art_render_new(0, 0, kRegionWidth, kRegionHeight, (art_u8 *)(uintptr_t)g_vram_base,
                                           kRowStride, kChannels, kDepth, ART_ALPHA_NONE, nullptr);
        art_render_svp(render, svp);
        art_render_gradient_linear(render, &gradient, ART_FILTER_NEAREST);
        art_render_invoke(render);
        art_svp_free(svp);
    }
}
BENCHMARK(LibartCalls)->Unit(benchmark::kMicrosecond)->Iterations(2 * kShapes);

// The frame's own work without libart: stop copy, path allocation, 50
// rand/cos/sin, release.
void OwnWork(benchmark::State &state) {
    int n = 0;
    for (auto _ : state) {
        if (n++ % kShapes == 0)
            srand(1);
        ArtGradientStop stops[kStopCount];
        memcpy(stops, kGradientStops, sizeof stops);
        benchmark::DoNotOptimize(stops);
        ArtVpath *path = (ArtVpath *)malloc(kPathEntries * sizeof(ArtVpath));
        fill_star_path(path);
        benchmark::DoNotOptimize(path);
        benchmark::ClobberMemory();
        free(path);
    }
}
BENCHMARK(OwnWork)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
