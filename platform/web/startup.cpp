// Start-up in the browser, as the desktop's (platform/startup.cpp) does
// it: read the settings (from the page's address), map video memory, read
// the module information record, create the main thread with the program's
// attribute word and call main on it. The page then runs the threads from
// its animation frames.
//
// The page's runtime calls this main; the program's own is gd_program_main
// here.
#include <emscripten.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/psp.h"
#include "platform/host/ending.h"
#include "platform/host/listeners.h"
#include "platform/host/output.h"
#include "platform/host/settings.h"
#include "platform/host/threads.h"
#include "platform/loader.h"
#include "platform/model/display.h"
#include "platform/model/kernel.h"
#include "platform/model/trace.h"
#include "platform/model/vram.h"
#include "platform/web/page.h"

// The program's main, renamed by the build (platform/web/web.cmake).
int gd_program_main();

namespace psp {

namespace {

constexpr size_t kMainStack = 1024 * 1024;

// Ends the program before it runs, as the desktop's start-up does: the page
// shows the line and the exit status.
[[noreturn]] void fail(int status, const std::string &line) {
    say(line);
    _exit(status);
}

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

void *user_main(void *) { run_main(gd_program_main); }

}  // namespace

}  // namespace psp

// When memory runs out inside libart, on the thread drawing the frame: the
// program ends through the normal exit, with status 1.
extern "C" void art_out_of_memory(size_t) {
    psp::say("stopped: out of memory");
    psp::system_set_failed();
    psp::system_exit();
}

// Starts the program with the settings of the page's address, and leaves
// with the runtime alive: the page then runs its threads. A program that
// cannot start ends at once, with its exit status (2 for a bad setting),
// having said why on the page.
int main(int argc, char **argv) {
    using namespace psp;
    offer_backends({"page"}, {});
    std::string error;
    std::vector<std::string> args;
    if (!page_flags(argc, argv, args, error))
        fail(2, error);
    std::vector<char *> flags;
    for (std::string &a : args)
        flags.push_back(a.data());
    std::optional<CommandLine> command_line = read_command_line((int)flags.size(), flags.data(), error);
    if (!command_line)
        fail(2, error);
    set_ending(Ending{});
    kernel_on_exit_game(system_exit);
    if (!start_exit_thread(error))
        fail(1, error);
    const Settings *taken = take_settings(command_line->flags, [](const char *) -> const char * { return nullptr; }, error);
    if (!taken)
        fail(2, error);
    const Settings &s = *taken;
    if (!vram_map(error))
        fail(1, error);

    // The loader reads the module information record.
    trace_module_loaded();

    listen_as_set(s);
    web::page_listen();
    display_start(s.vblank == VblankKind::Fast);
    if (!start_host_thread(user_main, "user_main", kMainStack, error))
        fail(1, error);
    serve_exit_requests();
    // The page runs the threads from here on: main leaves, the program stays.
    emscripten_exit_with_live_runtime();
}
