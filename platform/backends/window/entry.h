// The window's entry, in the program; its code is the module
// gradientdemo-window.so (SDL2 and Xlib).
#pragma once

#include <string>

#include "platform/backends/backend.h"

namespace psp {

extern const Backend kWindowBackend;

// PSP_SCALE: the window's scale at start.
int window_scale(const Settings &s);

// SDL's video drivers for the desktops the environment names ("x11",
// "wayland" or both), or "" when it names none.
std::string desktop_drivers();

}  // namespace psp
