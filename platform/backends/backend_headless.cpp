// Headless display: the image is latched and kept for the screenshot, and
// nothing is shown.
#include <unistd.h>

#include "platform/backends/backend.h"

namespace psp {

namespace {

bool usable_headless(std::string &) { return true; }

bool open_headless(const Backend &, const Settings &, const char *, std::string &) { return true; }

[[noreturn]] void run_headless() {
    for (;;)
        pause();
}

void close_headless() {}

const BackendCode kHeadlessCode = {open_headless, run_headless, close_headless, nullptr, true};

}  // namespace

extern const Backend kHeadlessBackend = {
    "headless", true, "running headless", "headless display: Ctrl-C quits", usable_headless, nullptr, nullptr,
    &kHeadlessCode, {},
};

}  // namespace psp
