/*
 * Computes sizes and positions for a window that shows the LCD's picture. usable_area() gives a
 * rectangle in the form that largest_scale(), fits() and place_at_scale() take, and
 * place_at_scale() leaves the final move to keep_inside(). picture_place() works inside the window
 * instead. No state is kept between calls.
 */
#include "platform/backends/window/window_fit.h"

#include <algorithm>
#include <cmath>

#include "platform/model/display.h"

namespace psp {

SDL_Rect usable_area(SDL_Window *window) {
    // No window, or the negative index of a failed lookup, means display 0.
    int index = window ? std::max(0, SDL_GetWindowDisplayIndex(window)) : 0;
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(index, &r) != 0 || r.w <= 0 || r.h <= 0)
        SDL_GetDisplayBounds(index, &r);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0)
        r = SDL_Rect{r.x + left, r.y + top, r.w - left - right, r.h - top - bottom};
    return r;
}

// Gives 1 even when the picture does not fit; fits() tells the two cases apart.
int largest_scale(const SDL_Rect &area) { return std::max(1, std::min(area.w / kLcdWidth, area.h / kLcdHeight)); }

bool fits(const SDL_Rect &area) { return area.w >= kLcdWidth && area.h >= kLcdHeight; }

SDL_Rect picture_place(int width, int height, double &scale) {
    int whole = std::min(width / kLcdWidth, height / kLcdHeight);
    int w = kLcdWidth * whole, h = kLcdHeight * whole;
    scale = whole;
    // A whole of 0 means one side is too short for scale 1. The smaller ratio keeps the shape, and
    // the min calls stop rounding from exceeding the window.
    if (whole < 1) {
        scale = std::min((double)width / kLcdWidth, (double)height / kLcdHeight);
        w = std::min(width, (int)std::lround(kLcdWidth * scale));
        h = std::min(height, (int)std::lround(kLcdHeight * scale));
    }
    return SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
}

SDL_Point desktop_extent() {
    SDL_Point p{0, 0};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); i++) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0)
            p = SDL_Point{std::max(p.x, r.x + r.w), std::max(p.y, r.y + r.h)};
    }
    return p;
}

// The outer max wins, so a window larger than the area lines up with its left or top edge.
void keep_inside(SDL_Window *window, int x, int y, int width, int height, const SDL_Rect &area) {
    SDL_SetWindowPosition(window, std::max(area.x, std::min(x, area.x + area.w - width)),
                          std::max(area.y, std::min(y, area.y + area.h - height)));
}

void place_at_scale(SDL_Window *window, int scale, const SDL_Rect &area) {
    int width = kLcdWidth * scale, height = kLcdHeight * scale;
    int x = 0, y = 0, old_w = 0, old_h = 0;
    // Read before the resize, since the centre is kept from the old size: growing from 400 to 800
    // wide moves x by -200.
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &old_w, &old_h);
    SDL_SetWindowSize(window, width, height);
    keep_inside(window, x + (old_w - width) / 2, y + (old_h - height) / 2, width, height, area);
}

}  // namespace psp
