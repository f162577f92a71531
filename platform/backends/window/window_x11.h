// What the window needs from its X server beyond SDL: the loss of the
// connection and protocol errors, caught instead of Xlib's exit(1), and which
// keys are held down right now. Each does nothing when SDL is not on X11.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace psp {

// Installs Xlib's error handlers for the process. lost runs on the thread
// whose Xlib call found the connection gone, with a line saying so; it must
// not return to Xlib, which would end the process.
void x11_catch_errors(void (*lost)(const std::string &why));

// The first protocol error since the handlers were installed, as one line;
// false while there is none.
bool x11_error(std::string &line);

// Whether each of the keys (X keysyms) is held down now.
std::vector<bool> x11_keys_down(SDL_Window *window, const std::vector<unsigned long> &keysyms);

}  // namespace psp
