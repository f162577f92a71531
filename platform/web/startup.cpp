// Start-up in the browser, as the desktop's (platform/host/startup.cpp) does
// it: read the settings (from the page's address), map video memory, read
// the module information record, create the main thread with the program's
// attribute word and call main on it. The page then runs the threads from
// its animation frames.
//
// The page's runtime calls this main; the program's own is gd_program_main
// here.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/psp.h"
#include "platform/host/output.h"
#include "platform/host/settings.h"
#include "platform/host/system.h"
#include "platform/model/display.h"
#include "platform/model/kernel.h"
#include "platform/model/trace.h"
#include "platform/model/vram.h"
#include "platform/web/page.h"
#include "platform/web/threads.h"

// The program's main, renamed by the build (platform/web/web.cmake).
int gd_program_main();

namespace psp {

namespace {

constexpr int kMainPriority = 32;

// The settings the page takes, by their flags' names: the others name
// files, the window or the terminal, which the page has not.
const char *const kPageSettings[] = {"exit-after", "vblank", "trace", "stats", "fail"};

// The page's command line: its address's query as flags, which page.js
// makes ("?exit-after=60&trace=1" is --exit-after=60 --trace=1). Only the
// page's own settings are taken; trace=1 shows the trace below the canvas,
// as --trace=- sends it to standard error, which the page shows there, and
// trace=0 is no trace.
bool page_flags(int argc, char **argv, std::vector<std::string> &args, std::string &error) {
    args = {argv[0]};
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        std::string name = arg.substr(2, arg.find('=') - 2);
        bool known = false;
        for (const char *s : kPageSettings)
            known = known || name == s;
        if (!known) {
            std::string list;
            for (const char *s : kPageSettings)
                list += std::string(list.empty() ? "" : ", ") + s;
            error = "unknown setting " + trace_format(Str{name.c_str()}) + " in the address: the page takes " + list;
            return false;
        }
        if (arg == "--trace=1")
            arg = "--trace=-";
        else if (arg == "--trace=0")
            arg = "--trace=";
        args.push_back(arg);
    }
    return true;
}

std::string module_name() {
    return std::string(module_info.name, strnlen(module_info.name, sizeof module_info.name));
}

void *user_main(void *) {
    kernel_adopt_thread("user_main", sce_newlib_attribute, kMainPriority);
    gd_program_main();
    // Returning from main ends the program, as sceKernelExitGame does.
    system_exit();
}

}  // namespace

}  // namespace psp

// When memory runs out inside libart, on the thread drawing the frame: the
// program ends through the normal exit, with status 1.
extern "C" void art_out_of_memory(size_t) {
    psp::say("stopped: out of memory");
    psp::system_set_failed();
    psp::system_exit();
}

// Starts the program with the settings of the page's address, and returns:
// the page then runs its threads. A program that cannot start ends at once,
// with its exit status (2 for a bad setting), having said why on the page.
int main(int argc, char **argv) {
    using namespace psp;
    offer_displays({"page"});
    std::string error;
    std::vector<std::string> args;
    if (!page_flags(argc, argv, args, error)) {
        say(error);
        web::page_ended(2);
        return 2;
    }
    std::vector<char *> flags;
    for (std::string &a : args)
        flags.push_back(a.data());
    std::optional<CommandLine> command_line = read_command_line((int)flags.size(), flags.data(), error);
    std::optional<Settings> parsed;
    if (command_line)
        parsed = parse_settings(command_line->flags, [](const char *) -> const char * { return nullptr; }, error);
    if (!parsed) {
        say(error);
        web::page_ended(2);
        return 2;
    }
    const Settings &s = *parsed;
    set_settings(s);
    if (!vram_map(error)) {
        say(error);
        web::page_ended(1);
        return 1;
    }

    // The loader reads the module information record.
    std::string name = module_name();
    if (trace_enabled()) {
        char text[160];
        snprintf(text, sizeof text, "system module \"%s\" version %u.%u attributes 0x%04x", name.c_str(),
                 module_info.version[0], module_info.version[1], module_info.attribute);
        trace_write(text);
        snprintf(text, sizeof text, "system main thread \"user_main\" attributes 0x%08x", sce_newlib_attribute);
        trace_write(text);
    }

    system_listen(s);
    web::page_listen();
    if (!system_start(error)) {
        say(error);
        web::page_ended(1);
        return 1;
    }
    display_start(s.vblank == VblankKind::Fast);
    pthread_t main_thread;
    pthread_create(&main_thread, nullptr, user_main, nullptr);
    return 0;
}
