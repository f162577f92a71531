// Headless display: the image is latched and kept for the screenshot, and
// nothing is shown.
#include <unistd.h>

#include <cstdio>

#include "platform/backend.h"

namespace psp {

namespace {

bool open_headless(const Settings &, const char *, std::string &) { return true; }

[[noreturn]] void run_headless() {
    for (;;)
        pause();
}

void close_headless() {}

}  // namespace

const Backend kHeadlessBackend = {"headless", open_headless, run_headless, close_headless, true};

}  // namespace psp
