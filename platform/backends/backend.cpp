#include "platform/backends/backend.h"

#include <atomic>
#include <cstdio>

#include "platform/host/output.h"

namespace psp {

extern const Backend kHeadlessBackend;
#ifdef GD_HAVE_WINDOW
extern const Backend kWindowBackend;
#endif
#ifdef GD_HAVE_TERMINAL
extern const Backend kTerminalBackend;
#endif

const Backend *const kBackends[] = {
#ifdef GD_HAVE_WINDOW
    &kWindowBackend,
#endif
#ifdef GD_HAVE_TERMINAL
    &kTerminalBackend,
#endif
    &kHeadlessBackend,
    nullptr,
};

namespace {

std::atomic<const Backend *> g_backend{nullptr};

const Backend *opened(const Backend *b, const Settings &s) {
    if (b->notice) {
        std::string line = b->notice;
        // Nothing shows the headless picture: point to the screenshot, unless
        // one is already asked for.
        if (b == &kHeadlessBackend && s.screenshot.empty())
            line += "; set PSP_SCREENSHOT=FILE.png to keep the last picture";
        say(line);
    }
    return g_backend = b;
}

}  // namespace

const Backend *backend_named(const std::string &name) {
    for (const Backend *const *b = kBackends; *b; b++)
        if (name == (*b)->name)
            return *b;
    return nullptr;
}

std::string backend_names() {
    std::string s;
    for (const Backend *const *b = kBackends; *b; b++)
        s += std::string(b == kBackends ? "" : b[1] ? ", " : " or ") + (*b)->name;
    return s;
}

const Backend *backend_open(const Settings &s, const char *title, std::string &error, int &status) {
    std::string why;
    if (!s.display.empty()) {
        const Backend *b = backend_named(s.display);
        // Asked for where it cannot work at all (no desktop, no terminal):
        // the setting is at fault, as with a bad value.
        bool usable = b->usable(why);
        if (usable && b->open(s, title, why))
            return opened(b, s);
        error = "cannot open a " + s.display + ": " + why;
        status = usable ? 1 : 2;
        return nullptr;
    }
    // The default: the first backend that opens. The notice says why the
    // first choice was not used, and why any backend usable here failed.
    std::string notice;
    for (const Backend *const *b = kBackends; *b; b++) {
        bool usable = (*b)->usable(why);
        if (usable && (*b)->open(s, title, why)) {
            if (!notice.empty())
                say(notice + (*b)->running);
            return opened(*b, s);
        }
        if (usable || b == kBackends)
            notice += std::string("no ") + (*b)->name + " (" + why + "), ";
        why.clear();
    }
    error = "no display can be opened: " + notice;
    status = 1;
    error.resize(error.size() - 2);
    return nullptr;
}

bool backend_leak_checkable() {
    const Backend *b = g_backend;
    return b == nullptr || b->leak_checkable;
}

void backend_abandon() {
    const Backend *b = g_backend;
    if (b && b->abandon)
        b->abandon();
}

// The backend stays known after close: a second Ctrl-C during or after it
// still abandons it.
void backend_close() {
    static std::atomic<bool> closed{false};
    const Backend *b = g_backend;
    if (b && !closed.exchange(true))
        b->close();
}

}  // namespace psp
