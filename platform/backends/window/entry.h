// The window's entry, in the program; its code is the module
// gradientdemo-window.so (SDL2 and Xlib).
#pragma once

#include <string>

#include "platform/backends/backend.h"

namespace psp {

extern const Backend kWindowBackend;

// PSP_SCALE: the window's scale at start.
int window_scale(const Settings &s);

// PSP_FULLSCREEN: whether the window starts fullscreen.
bool window_fullscreen(const Settings &s);

// SDL's video drivers for the desktops the environment names ("x11",
// "wayland" or both), or "" when it names none.
std::string desktop_drivers();
// Why none of those opened: "cannot reach the X server at DISPLAY=:55".
std::string unreachable_desktops();

}  // namespace psp
