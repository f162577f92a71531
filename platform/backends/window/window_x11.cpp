#include "platform/backends/window/window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace psp {

namespace {

void (*g_lost)(const std::string &why) = nullptr;
std::atomic<bool> g_has_error{false};
char g_error[256];
// While the window looks at what is not its own (another client's window,
// which may be gone), errors of its requests from this serial on are only
// noted.
std::atomic<bool> g_probing{false};
std::atomic<unsigned long> g_probe_from{0};
std::atomic<bool> g_probe_failed{false};
std::atomic<unsigned long> g_watched{0};

int on_io_error(Display *d) {
    const char *name = d ? DisplayString(d) : "";
    g_lost(std::string("the display ") + name + " went away (lost the connection to its X server)");
    // g_lost does not return; should it, Xlib ends the process.
    return 0;
}

// Called inside Xlib with its lock held: only notes the error, for the
// window's loop to act on.
int on_error(Display *d, XErrorEvent *e) {
    if (g_probing.load() && e->serial >= g_probe_from.load()) {
        g_probe_failed.store(true);
        return 0;
    }
    if (g_has_error.load())
        return 0;
    char text[160] = "";
    XGetErrorText(d, e->error_code, text, sizeof text);
    // Drawing into a window that another client destroyed.
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid != 0 &&
        e->resourceid == g_watched.load())
        snprintf(g_error, sizeof g_error, "another program closed the window");
    else
        snprintf(g_error, sizeof g_error, "the window failed: X error %s in request %d on resource 0x%lx", text,
                 e->request_code, (unsigned long)e->resourceid);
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

// A property's 32-bit values (windows, atoms); none when it is missing or
// of another type.
std::vector<unsigned long> property(Display *d, Window w, Atom name, Atom type) {
    std::vector<unsigned long> values;
    Atom got_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, name, 0, 4096, False, type, &got_type, &format, &count, &after, &data) == Success &&
        got_type == type && format == 32 && data)
        values.assign((unsigned long *)data, (unsigned long *)data + count);
    if (data)
        XFree(data);
    return values;
}

}  // namespace

void x11_catch_errors(void (*lost)(const std::string &why)) {
    if (strcmp(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", "x11") != 0)
        return;
    g_lost = lost;
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_error);
}

void x11_watch(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        g_watched = info.info.x11.window;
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

bool x11_window_manager_does_fullscreen(SDL_Window *window) {
    Display *d = display_of(window);
    if (!d)
        return true;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    Atom supported = XInternAtom(d, "_NET_SUPPORTED", True);
    Atom state = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", True);
    if (check == None || supported == None || state == None)
        return false;
    Window root = DefaultRootWindow(d);
    g_probe_from = NextRequest(d);
    g_probe_failed = false;
    g_probing = true;
    // The window manager's check window names itself; one left behind by a
    // window manager that has ended is gone, an error.
    std::vector<unsigned long> named = property(d, root, check, XA_WINDOW);
    bool running = !named.empty() && property(d, named[0], check, XA_WINDOW) == named;
    std::vector<unsigned long> atoms;
    if (running)
        atoms = property(d, root, supported, XA_ATOM);
    XSync(d, False);
    g_probing = false;
    return running && !g_probe_failed && std::find(atoms.begin(), atoms.end(), state) != atoms.end();
}

}  // namespace psp
