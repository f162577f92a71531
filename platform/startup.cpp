// Start-up, as the console's loader and the SDK's start-up code do it: read
// the settings, map video memory, read the module information record, create
// the main thread with the program's attribute word and call main on it. The
// process's first thread then runs the display backend.
//
// The program is linked with --wrap=main, so the C runtime calls this first.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/psp.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/help.h"
#include "platform/kernel.h"
#include "platform/record.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/trace.h"
#include "platform/vram.h"

extern "C" int __real_main();

namespace psp {

namespace {

constexpr int kMainPriority = 32;
constexpr size_t kMainStack = 8 * 1024 * 1024;

[[noreturn]] void fail(int status, const std::string &line) {
    fprintf(stderr, "gradientdemo: %s\n", line.c_str());
    exit(status);
}

std::string module_name() {
    return std::string(module_info.name, strnlen(module_info.name, sizeof module_info.name));
}

void *user_main(void *) {
    kernel_adopt_thread("user_main", sce_newlib_attribute, kMainPriority);
    __real_main();
    // Returning from main ends the program, as sceKernelExitGame does.
    system_exit();
}

}  // namespace

}  // namespace psp

extern "C" int __wrap_main(int argc, char **argv) {
    using namespace psp;
    // The program takes no command line: the stand-in answers it.
    if (argc > 1)
        exit(answer_arguments(argc, argv, module_name() + " " + std::to_string(module_info.version[0]) + "." +
                                              std::to_string(module_info.version[1])));
    std::string error;
    auto parsed = parse_settings(getenv, error);
    if (!parsed)
        fail(2, error);
    const Settings &s = *parsed;
    set_settings(s);
    if (!s.trace.empty() && !trace_open(s.trace))
        fail(2, "PSP_TRACE must be - or a file that can be written, not \"" + s.trace + "\"");
    if (!vram_map(error))
        fail(1, error);

    // The loader reads the module information record.
    std::string name = module_name();
    if (trace_enabled()) {
        char line[160];
        snprintf(line, sizeof line, "system module \"%s\" version %u.%u attributes 0x%04x", name.c_str(),
                 module_info.version[0], module_info.version[1], module_info.attribute);
        trace_write(line);
        snprintf(line, sizeof line, "system main thread \"user_main\" attributes 0x%08x", sce_newlib_attribute);
        trace_write(line);
    }

    // Signals are blocked before any other thread exists, so only the signal
    // thread receives them.
    start_signal_thread();
    // The encoder's threads start here, with the signals blocked.
    if (!s.record.empty() && !record_open(s.record, s.vblank == VblankKind::Fast, error))
        fail(2, "PSP_RECORD must be " + error);
    int status = 1;
    const Backend *backend = backend_open(s, name.c_str(), error, status);
    if (!backend) {
        record_discard();
        fail(status, error);
    }
    display_start(s);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kMainStack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attr, user_main, nullptr) != 0) {
        record_discard();
        fail(1, "cannot create the main thread");
    }
    pthread_setname_np(thread, "user_main");
    pthread_attr_destroy(&attr);

    backend->run();
    abort();
}
