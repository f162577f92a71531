// Where the window goes on its desktop: the part of its display it may take,
// the largest whole scale that fits there, and moves that keep it inside.
#pragma once

#include <SDL.h>

namespace psp {

// The part of the window's display it may take for its contents: the
// display's usable bounds (without panels and docks) less the window's
// frame, once the window manager has put one round it.
SDL_Rect usable_area(SDL_Window *window);
// The largest whole scale of the LCD's picture that fits the area; 1 at least.
int largest_scale(const SDL_Rect &area);
// Whether the LCD's picture fits the area at scale 1.
bool fits(const SDL_Rect &area);
// Where the picture goes in a window of that size: at the largest whole
// scale that fits, or scaled down, its shape kept, in one smaller than the
// picture; centred. scale is the picture's scale.
SDL_Rect picture_place(int width, int height, double &scale);
// The whole desktop's extent, over every display: no window needs more.
SDL_Point desktop_extent();

// Moves a window of that size inside the area, as near to (x, y) as it can.
void keep_inside(SDL_Window *window, int x, int y, int width, int height, const SDL_Rect &area);
// Sizes the window for the scale and moves it inside the area, keeping its
// centre where it can.
void place_at_scale(SDL_Window *window, int scale, const SDL_Rect &area);

}  // namespace psp
