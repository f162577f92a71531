// Window display backend (SDL2): not yet written; always falls back to headless.
#include "platform/backend.h"

namespace psp {

namespace {
bool open_window(const Settings &, const char *, std::string &why) {
    why = "the window backend is not built yet";
    return false;
}
void run_window() {}
void close_window() {}
}  // namespace

const Backend kWindowBackend = {"window", open_window, run_window, close_window};

}  // namespace psp
