// Host display backends. Every backend implements open, run and close; the
// build chooses which exist (the window needs SDL), PSP_DISPLAY picks one.
#pragma once

#include <string>

#include "platform/settings.h"

namespace psp {

struct Backend {
    const char *name;
    // Opens the backend. False, with why set, when it cannot be opened.
    bool (*open)(const Settings &s, const char *title, std::string &why);
    // Runs on the process's first thread for the rest of the program; does
    // not return.
    void (*run)();
    // Called once as the program ends, from any thread.
    void (*close)();
    // Whether the leak checker can stop and scan the threads of the libraries
    // it loads. SDL's dynamically loaded display libraries make its scan
    // crash now and then.
    bool leak_checkable;
};

extern const Backend kHeadlessBackend;
#ifdef GD_HAVE_WINDOW
extern const Backend kWindowBackend;
#endif

// The backend in use, for the end of the program.
void backend_select(const Backend *b);
void backend_close();
bool backend_leak_checkable();

}  // namespace psp
