// Host display backends, as one table. Every backend is one file that
// defines a Backend record; adding one means that file and its line in the
// table (backend.cpp). PSP_DISPLAY names a backend; unset, the first in the
// table that opens here is used.
#pragma once

#include <string>

#include "platform/host/settings.h"

namespace psp {

struct Backend {
    const char *name;
    // What the start-up notice says when this backend is the default's
    // fallback, e.g. "running headless".
    const char *running;
    // One line the start-up prints whenever this backend is used, or nullptr.
    const char *notice;
    // Whether the backend can open here at all (a display, a terminal).
    // False, with why set, when not. Cheap, and changes nothing.
    bool (*usable)(std::string &why);
    // Opens the backend. False, with why set, when it cannot be opened.
    bool (*open)(const Settings &s, const char *title, std::string &why);
    // Runs on the process's first thread for the rest of the program; does
    // not return.
    void (*run)();
    // Called once as the program ends, from any thread.
    void (*close)();
    // Called instead of close when the process ends at once (a second
    // Ctrl-C, a fatal signal), from any thread or a signal handler: undoes
    // at once what the backend changed outside the process. May be nullptr.
    void (*abandon)();
    // Whether the leak checker can stop and scan the threads of the libraries
    // it loads. SDL's dynamically loaded display libraries make its scan
    // crash now and then.
    bool leak_checkable;
};

// The backends this build has, in the order the default tries them;
// ends with nullptr.
extern const Backend *const kBackends[];

// The backend named, or nullptr.
const Backend *backend_named(const std::string &name);
// The names, as a setting's error line lists them: "a, b or c".
std::string backend_names();

// Opens the backend PSP_DISPLAY names, or the default, and prints the
// start-up notice. On failure returns nullptr with error set to one line
// and status to the exit status: 2 when PSP_DISPLAY names a backend that
// cannot work here, 1 when one that could failed to open.
const Backend *backend_open(const Settings &s, const char *title, std::string &error, int &status);

// The backend in use, for the end of the program.
void backend_close();
void backend_abandon();
bool backend_leak_checkable();

}  // namespace psp
