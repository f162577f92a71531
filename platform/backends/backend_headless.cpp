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

// Nothing shows the headless picture: the line points to the screenshot,
// unless something is kept already (a screenshot, a recording, a trace), in
// the form the settings were given in.
std::string headless_notice(const Settings &s) {
    std::string line = "headless display: Ctrl-C quits";
    if (s.screenshot.empty() && s.record.empty() && s.trace.empty())
        line += s.flags.empty() ? "; set PSP_SCREENSHOT=FILE.png to keep the last picture"
                                : "; add --screenshot=FILE.png to keep the last picture";
    return line;
}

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
    .notice = headless_notice,
    .usable = usable_headless,
    .module = nullptr,
    .packages = nullptr,
    .code = &kHeadlessCode,
    .keys = {},
};

}  // namespace psp
