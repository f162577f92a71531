// The terminal's entry in the backends' table, in the program; its code is
// the module gradientdemo-terminal.so (libchafa).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/backends/terminal/entry.h"
#include "platform/backends/terminal/terminal_modes.h"

namespace psp {

namespace {

// Decides from descriptors 0 and 1 and from TERM whether the terminal can be used. The checks stop
// at the first that fails, so with both stdin and stdout redirected, why names stdin alone. why is
// written only when the result is false.
bool usable_terminal(std::string &why) {
    const char *term = getenv("TERM");
    // Both ends are needed: keys and the terminal's answers come in on stdin, and the picture goes
    // out on stdout.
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

// Looks the word up by exact, case-sensitive comparison: "sixels" gives Sixels, while "Sixels" or
// "sixel" gives false. On false, kind keeps the value it came with, which terminal_kind relies on.
bool read_kind(const char *v, TerminalKind &kind) {
    const std::pair<const char *, TerminalKind> kinds[] = {{"auto", TerminalKind::Auto},
                                                           {"kitty", TerminalKind::Kitty},
                                                           {"iterm", TerminalKind::Iterm},
                                                           {"sixels", TerminalKind::Sixels},
                                                           {"symbols", TerminalKind::Symbols}};
    for (const auto &[name, k] : kinds)
        if (!strcmp(v, name)) {
            kind = k;
            return true;
        }
    return false;
}

bool read_rate(const char *v, int &rate) { return read_whole(v, 1, 60, rate); }

}  // namespace

TerminalKind terminal_kind(const Settings &s) {
    // read_kind's result is not looked at: when the setting is absent or is none of the five
    // words, kind is still Auto.
    TerminalKind kind = TerminalKind::Auto;
    if (const char *v = given(s, "PSP_TERMINAL"))
        read_kind(v, kind);
    return kind;
}

int terminal_rate(const Settings &s) {
    // 0 lies outside the range 1 to 60 that read_rate passes on, so it can mean "not given".
    int rate = 0;
    if (const char *v = given(s, "PSP_TERMINAL_RATE"))
        read_rate(v, rate);
    return rate;
}

// The std::to_string call in the settings makes this object initialised at run time, so
// initialisers of globals in other source files must not read it. GD_HAVE_TERMINAL changes only
// the built flag.
extern const Backend kTerminalBackend = {
    .name = "terminal",
#ifdef GD_HAVE_TERMINAL
    .built = true,
#else
    .built = false,
#endif
    .running = "showing the picture in the terminal",
    .notice = nullptr,
    .usable = usable_terminal,
    .module = "terminal",
    .packages = GD_TERMINAL_PACKAGES,  // from the build (tools/packages.list)
    .code = nullptr,
    .keys = {
        {{"q", "Esc"}, Action::Quit, "quits (through the program's exit callback, exit status 0)"},
        {{"Space"}, Action::Pause, "pauses and resumes; quitting still works while paused"},
        {{".", "Right"}, Action::Step,
         "while paused, lets the program through one vblank wait: one more frame drawn and shown"},
        {{"s", "F12"}, Action::Save,
         "saves the picture shown as gradientdemo-N.png in the current folder; the status line says where"},
        {{"Ctrl-C"}, Action::Interrupt, "quits as SIGINT does"},
        {{"Ctrl-Z"}, Action::Suspend, "gives the terminal back and stops the program; fg takes it again"},
    },
    .settings = {
        {"PSP_TERMINAL", "auto, kitty, iterm, sixels or symbols", "auto",
         "the terminal's picture: auto asks the terminal what it has, and reads TERM, TERM_PROGRAM and COLORTERM "
         "when it does not answer; kitty or iterm images, sixels, or symbols (half blocks in colour) whatever it "
         "says",
         [](const char *v, Settings &) {
             // Only checks the word: the parsed kind is dropped and the Settings are left alone.
             // terminal_kind parses the string again when the value is needed.
             TerminalKind kind;
             return read_kind(v, kind);
         }},
        {"PSP_TERMINAL_RATE", "a whole number of images a second from 1 to 60",
         std::to_string(kGraphicsRate) + " for kitty, iterm and sixels; every image for symbols",
         "the most images a second the terminal is sent; the display keeps its 59.94 Hz and the program its pace",
         [](const char *v, Settings &) {
             // Goes through the same read_rate as terminal_rate, so the check and the later
             // reading share one range.
             int rate;
             return read_rate(v, rate);
         }},
    },
};

}  // namespace psp
