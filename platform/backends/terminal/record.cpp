// The terminal's record, in the program; its code is the module
// gradientdemo-terminal.so (libchafa).
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/backends/backend.h"
#include "platform/backends/terminal/terminal_modes.h"

namespace psp {

namespace {

// Tells whether stdin and stdout are both terminals and TERM is set, not empty and not "dumb". On
// false, why holds the first reason found; on true it is left untouched. The null test on term
// comes before it is dereferenced, since getenv returns null for an unset variable.
bool usable_terminal(std::string &why) {
    const char *term = getenv("TERM");
    if (!isatty(kTerminalIn))
        why = "stdin is not a terminal";
    else if (!isatty(kTerminalOut))
        why = "stdout is not a terminal";
    else if (!term || !*term || !strcmp(term, "dumb"))
        why = "TERM does not name a terminal that can show pictures";
    else
        return true;
    return false;
}

}  // namespace

// A const object at namespace scope is local to its source file unless declared extern, so the
// keyword lets other files link to this one. The values are matched to Backend's members by
// position: adding, removing or reordering a member there means changing this list in step.
extern const Backend kTerminalBackend = {
    "terminal",
#ifdef GD_HAVE_TERMINAL
    true,
#else
    false,
#endif
    "showing the picture in the terminal",
    nullptr,
    usable_terminal,
    "terminal",
    GD_TERMINAL_PACKAGES,  // from the build (tools/packages.list)
    nullptr,
    {
        {{"q", "Esc"}, Action::Quit, "quits (through the program's exit callback, exit status 0)"},
        {{"Space"}, Action::Pause, "pauses and resumes; quitting still works while paused"},
        {{".", "Right"}, Action::Step,
         "while paused, lets the program through one vblank wait: one more frame drawn and shown"},
        {{"s", "F12"}, Action::Save,
         "saves the picture shown as gradientdemo-N.png in the current folder; the status line says where"},
        {{"Ctrl-C"}, Action::Interrupt, "quits as SIGINT does"},
        {{"Ctrl-Z"}, Action::Suspend, "gives the terminal back and stops the program; fg takes it again"},
    },
};

}  // namespace psp
