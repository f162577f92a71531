#include "platform/backends/window/window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace psp {

namespace {

void (*g_lost)(const std::string &why) = nullptr;
std::atomic<bool> g_has_error{false};
char g_error[256];

int on_io_error(Display *d) {
    const char *name = d ? DisplayString(d) : "";
    g_lost(std::string("the display ") + name + " went away (lost the connection to its X server)");
    // g_lost does not return; should it, Xlib ends the process.
    return 0;
}

// Called inside Xlib with its lock held: only notes the error, for the
// window's loop to act on.
int on_error(Display *d, XErrorEvent *e) {
    if (g_has_error.load())
        return 0;
    char text[160] = "";
    XGetErrorText(d, e->error_code, text, sizeof text);
    snprintf(g_error, sizeof g_error, "the window failed: X error %s in request %d on resource 0x%lx",
             text, e->request_code, (unsigned long)e->resourceid);
    g_has_error.store(true);
    return 0;
}

Display *display_of(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return info.info.x11.display;
}

}  // namespace

void x11_catch_errors(void (*lost)(const std::string &why)) {
    if (strcmp(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", "x11") != 0)
        return;
    g_lost = lost;
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_error);
}

bool x11_error(std::string &line) {
    if (!g_has_error.load())
        return false;
    line = g_error;
    return true;
}

std::vector<bool> x11_keys_down(SDL_Window *window, const std::vector<unsigned long> &keysyms) {
    std::vector<bool> down(keysyms.size(), false);
    Display *d = display_of(window);
    if (!d)
        return down;
    char keys[32];
    XQueryKeymap(d, keys);
    for (size_t i = 0; i < keysyms.size(); i++) {
        KeyCode code = XKeysymToKeycode(d, keysyms[i]);
        down[i] = code != 0 && (keys[code / 8] & (1 << (code % 8)));
    }
    return down;
}

}  // namespace psp
