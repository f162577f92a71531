/*
 * Draws a frame by making a random closed path, converting it to libart's sorted form and
 * compositing a gradient through it into video memory. Vertices come from rand() in index order,
 * so the same generator state gives the same star. g_vram_base must hold a mapped address before
 * the first frame.
 */
#include "render/frame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <libart_lgpl/art_render_gradient.h>
#include <libart_lgpl/art_render_svp.h>
#include <libart_lgpl/art_svp.h>
#include <libart_lgpl/art_svp_vpath.h>

#include "render/tables.h"

ArtVpath star_vertex(int i, int rand_value) {
    ArtVpath v;
    v.code = i == 0 ? ART_MOVETO : ART_LINETO;
    double r = (double)rand_value * kRadiusScale;
    // Vertices stand 7.2 degrees apart: i = 25 gives pi, the point opposite vertex 0.
    double theta = ((double)(2 * i) * kPi) / 50.0;
    double c = cos(theta);
    double s = sin(theta);
    v.x = r * c + kCentre;
    // Subtracted because rows count downwards while the angle turns counter-clockwise. With i = 0
    // and the largest rand value, r is 250 and the point is (500, 250).
    v.y = kCentre - r * s;
    return v;
}

void fill_star_path(ArtVpath *path) {
    for (int i = 0; i < kStarVertices; i++)
        path[i] = star_vertex(i, rand());
    // Repeating vertex 0 exactly closes the outline, which the fill needs.
    path[kStarVertices].code = ART_LINETO;
    path[kStarVertices].x = path[0].x;
    path[kStarVertices].y = path[0].y;
    path[kStarVertices + 1].code = ART_END;
    path[kStarVertices + 1].x = 0.0;
    path[kStarVertices + 1].y = 0.0;
}

void testLibart() {
    ArtGradientStop stops[kStopCount];
    // The gradient takes a pointer to non-const stops, so it gets a local copy of the constant
    // table.
    memcpy(stops, kGradientStops, sizeof stops);

    ArtGradientLinear gradient;
    gradient.a = kGradientA;
    gradient.b = kGradientB;
    gradient.c = kGradientC;
    gradient.spread = ART_GRADIENT_PAD;
    gradient.n_stops = kStopCount;
    gradient.stops = stops;

    // Without a path there is nothing to draw: skip the frame, try again next time.
    ArtVpath *path = (ArtVpath *)malloc(kPathEntries * sizeof(ArtVpath));
    if (path == nullptr)
        return;
    fill_star_path(path);

    ArtSVP *svp = art_svp_from_vpath(path);
    ArtRender *render = art_render_new(0, 0, kRegionWidth, kRegionHeight,
                                       (art_u8 *)(uintptr_t)g_vram_base, kRowStride,
                                       kChannels, kDepth, ART_ALPHA_NONE, nullptr);
    // These two calls only attach the mask and the colour source; art_render_invoke draws and also
    // frees render, so svp and gradient must live until then.
    art_render_svp(render, svp);
    art_render_gradient_linear(render, &gradient, ART_FILTER_NEAREST);
    art_render_invoke(render);

    art_svp_free(svp);
    free(path);
}
