#include <cstdlib>

#include "platform/backends/window/window.h"

namespace psp {

// Only a desktop's display: SDL would otherwise fall back to the machine's
// own graphics device (KMS) or to drawing off screen. An SDL_VIDEODRIVER in
// the environment still wins over this.
std::string desktop_drivers() {
    std::string drivers;
    // With both variables set the result is "x11,wayland", and SDL tries such a list from left to
    // right. Only presence is tested, so a variable set to nothing counts too.
    if (getenv("DISPLAY"))
        drivers = "x11";
    if (getenv("WAYLAND_DISPLAY"))
        drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

namespace {

bool usable_window(std::string &why) {
    // why is written only on refusal.
    if (desktop_drivers().empty() && !getenv("SDL_VIDEODRIVER")) {
        why = "DISPLAY is not set";
        return false;
    }
    return true;
}

}  // namespace

extern const Backend kWindowBackend = {
    "window",
#ifdef GD_HAVE_WINDOW
    true,
#else
    false,
#endif
    "in a window",
    nullptr,
    usable_window,
    "window",
    GD_WINDOW_PACKAGES,  // from the build (tools/packages.list)
    nullptr,
    {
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
};

}  // namespace psp
