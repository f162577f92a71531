// The window's entry in the backends' table, in the program; its code is
// the module gradientdemo-window.so (SDL2 and Xlib).
#include <cstdlib>

#include "platform/backends/window/entry.h"
#include "platform/host/output.h"

namespace psp {

namespace {

// A variable set to something: an empty DISPLAY names no display.
const char *named(const char *variable) {
    // Unset and empty both come back as null. The pointer belongs to the environment, so callers
    // use it at once and don't free it.
    const char *v = getenv(variable);
    return v && *v ? v : nullptr;
}

}  // namespace

// Only a desktop's display: SDL would otherwise fall back to the machine's
// own graphics device (KMS) or to drawing off screen. An SDL_VIDEODRIVER in
// the environment still wins over this.
std::string desktop_drivers() {
    std::string drivers;
    if (named("DISPLAY"))
        drivers = "x11";
    // With both variables set this gives "x11,wayland", X first; with WAYLAND_DISPLAY alone,
    // "wayland" without a comma.
    if (named("WAYLAND_DISPLAY"))
        drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

// Call it only when DISPLAY or WAYLAND_DISPLAY is non-empty, since otherwise nothing follows
// "cannot reach ".
std::string unreachable_desktops() {
    std::string words;
    if (const char *display = named("DISPLAY"))
        words = "the X server at DISPLAY=" + shown_value(display);
    // With both set, " nor " joins the two parts. The std::string is needed because two C strings
    // can't be added.
    if (const char *wayland = named("WAYLAND_DISPLAY"))
        words += (words.empty() ? "" : " nor ") + std::string("the Wayland compositor at WAYLAND_DISPLAY=") +
                 shown_value(wayland);
    return "cannot reach " + words;
}

namespace {

// Both window_scale's fallback and the default shown for PSP_SCALE, so the two can't drift apart.
constexpr int kDefaultScale = 2;

// Shared by the setting's check and window_scale, so both take the same range; the wording of
// PSP_SCALE's entry below repeats the 1 and 8.
bool read_scale(const char *v, int &scale) { return read_whole(v, 1, 8, scale); }

// Looks only at the environment and connects to nothing, so a DISPLAY whose server is gone still
// passes here. why is written only on failure.
bool usable_window(std::string &why) {
    if (desktop_drivers().empty() && !named("SDL_VIDEODRIVER")) {
        // Plain getenv, not named(): DISPLAY is known to be unset or empty here, and only a
        // non-null result tells the second from the first.
        why = getenv("DISPLAY") ? "DISPLAY is empty" : "DISPLAY is not set";
        return false;
    }
    return true;
}

}  // namespace

bool window_fullscreen(const Settings &s) {
    bool on = false;
    if (const char *v = given(s, "PSP_FULLSCREEN"))
        read_switch(v, on);
    return on;
}

int window_scale(const Settings &s) {
    int scale = kDefaultScale;
    if (const char *v = given(s, "PSP_SCALE"))
        read_scale(v, scale);
    return scale;
}

// Without GD_HAVE_WINDOW only built changes; the keys and settings stay listed. std::to_string
// fills in a default at start-up, so static initialisers in other files must not read this entry.
extern const Backend kWindowBackend = {
    .name = "window",
#ifdef GD_HAVE_WINDOW
    .built = true,
#else
    .built = false,
#endif
    .running = "in a window",
    .notice = nullptr,
    .usable = usable_window,
    .module = "window",
    .packages = GD_WINDOW_PACKAGES,  // from the build (tools/packages.list)
    .code = nullptr,
    .keys = {
        {{"q", "Esc"}, Action::Quit, "quits (through the program's exit callback, exit status 0), as the close button does"},
        {{"Space"}, Action::Pause,
         "pauses and resumes; the title says which frame is shown; quitting still works while paused"},
        {{".", "Right"}, Action::Step,
         "while paused, lets the program through one vblank wait: one more frame drawn and shown"},
        {{"s", "F12"}, Action::Save,
         "saves the picture shown as gradientdemo-N.png in the current folder and prints where"},
        {{"F11", "Alt+Enter"}, Action::Fullscreen,
         "fullscreen on and off, the picture at the largest whole scale with black bars, or scaled down to fit a "
         "screen smaller than itself"},
        {{"+", "=", "Keypad +"}, Action::Larger,
         "the next whole scale up, within what fits the desktop; the title shows the scale, and when it is the "
         "largest"},
        {{"-", "Keypad -"}, Action::Smaller, "the next whole scale down"},
    },
    .settings = {
        {"PSP_SCALE", "a whole number from 1 to 8", std::to_string(kDefaultScale),
         "the window's integer scale at start, or the largest that fits the desktop when that is less",
         [](const char *v, Settings &) {
             // Only checks the text: the number is dropped, and window_scale parses it again.
             int scale;
             return read_scale(v, scale);
         }},
        {"PSP_FULLSCREEN", "1 or 0", "0", "1: the window starts fullscreen, as F11 or Alt+Enter makes it",
         [](const char *v, Settings &) {
             bool on;
             return read_switch(v, on);
         },
         nullptr, "1"},
    },
};

}  // namespace psp
