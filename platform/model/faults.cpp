/*
 * Keeps the set of console calls made to fail and tells a call, by its own name, whether it is in
 * it. The set has no lock, so it is filled before other threads ask.
 */
#include "platform/model/faults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace psp {

namespace {
std::set<std::string> g_failing;
}  // namespace

const std::vector<std::string> &failable_calls() {
    static const std::vector<std::string> calls = {
        "sceKernelCreateThread", "sceKernelStartThread", "sceKernelCreateCallback",
        "sceKernelRegisterExitCallback", "sceKernelSleepThreadCB", "sceDisplaySetMode",
        "sceDisplaySetFrameBuf",
    };
    return calls;
}

void set_failing(const std::set<std::string> &calls) { g_failing = calls; }

bool failing(const char *call) {
    const std::vector<std::string> &calls = failable_calls();
    // Checked even when nothing is set to fail, so a call left out aborts on first use.
    if (std::find(calls.begin(), calls.end(), call) == calls.end()) {
        fprintf(stderr, "gradientdemo: %s is not in the table of failable calls\n", call);
        abort();
    }
    return g_failing.count(call) != 0;
}

}  // namespace psp
