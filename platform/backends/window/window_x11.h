// What the window needs from its X server beyond SDL: the loss of the
// connection and protocol errors, caught instead of Xlib's exit(1), which
// keys are held down right now, and whether a window manager makes windows
// fullscreen. Each does nothing when SDL is not on X11.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace psp {

// Installs Xlib's error handlers for the process. lost runs on the thread
// whose Xlib call found the connection gone, with a line saying so; it must
// not return to Xlib, which would end the process.
void x11_catch_errors(void (*lost)(const std::string &why));

// The window whose loss to another client is said as such.
void x11_watch(SDL_Window *window);

// The first protocol error since the handlers were installed, as one line;
// false while there is none.
bool x11_error(std::string &line);

// Whether each of the keys (X keysyms) is held down now.
std::vector<bool> x11_keys_down(SDL_Window *window, const std::vector<unsigned long> &keysyms);

// Whether a window manager runs that makes a window fullscreen when asked
// (_NET_WM_STATE_FULLSCREEN). SDL asks it and then waits up to 100 ms for
// the window to change; on a bare X server nothing ever answers. True when
// SDL is not on X11.
bool x11_window_manager_does_fullscreen(SDL_Window *window);

}  // namespace psp
