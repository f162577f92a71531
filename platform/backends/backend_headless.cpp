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

const BackendCode kHeadlessCode = {
    .open = open_headless,
    .run = run_headless,
    .close = close_headless,
    .abandon = nullptr,
    .leak_checkable = true,
};

}  // namespace

extern const Backend kHeadlessBackend = {
    .name = "headless",
    .built = true,
    .running = "running headless",
    .notice = "headless display: Ctrl-C quits",
    .usable = usable_headless,
    .module = nullptr,
    .packages = nullptr,
    .code = &kHeadlessCode,
    .keys = {},
};

}  // namespace psp
