// Start-up, as the console's loader and the SDK's start-up code do it: read
// the settings, map video memory, read the module information record, create
// the main thread with the program's attribute word and call main on it. The
// process's first thread then runs the display backend.
//
// The program is linked with --wrap=main, so the C runtime calls this first.
// Start-up alone knows every part of the stand-in: it hands each the others
// it needs.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <libart_lgpl/art_misc.h>

#include "console/psp.h"
#include "platform/backends/backend.h"
#include "platform/host/ending.h"
#include "platform/host/help.h"
#include "platform/host/listeners.h"
#include "platform/host/output.h"
#include "platform/host/settings.h"
#include "platform/host/signals.h"
#include "platform/host/threads.h"
#include "platform/loader.h"
#include "platform/model/display.h"
#include "platform/model/kernel.h"
#include "platform/model/trace.h"
#include "platform/model/vram.h"
#include "platform/record/record.h"

extern "C" int __real_main();

namespace psp {

namespace {

constexpr size_t kMainStack = 8 * 1024 * 1024;

// A start refused or failed: what start-up opened of the outputs goes, and
// the files they would replace stay as they were.
[[noreturn]] void fail(int status, const std::string &line) {
    outputs_exiting();
    say(line);
    trace_withdraw();
    _exit(status);
}

// Set aside at start for the end: when memory runs out inside libart, the
// normal exit still finds room to write the outputs (the screenshot's PNG,
// the recording's last frames and trailer). Never touched, it costs address
// space only.
constexpr size_t kExitReserve = 16 << 20;
std::atomic<void *> g_exit_reserve{nullptr};

// Writes "stopped: <what>" once: when memory runs out, ending the program
// may run out again. Written without allocating: memory may be what ran out.
void say_stopped(const char *what) {
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    char line[256];
    snprintf(line, sizeof line, "gradientdemo: stopped: %s\n", what);
    outputs_exiting();
    standard_error().write(line, strlen(line));
}

// An exception nobody caught (memory running out, a thread the system would
// not create) ends the program with one line, never an abort.
[[noreturn]] void on_terminate() {
    const char *what = "an unknown error";
    std::exception_ptr e = std::current_exception();
    if (e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc &) {
            what = "out of memory";
        } catch (const std::exception &x) {
            what = x.what();
        } catch (...) {
        }
    }
    abandon_display();
    say_stopped(what);
    abandon_files();
    _exit(1);
}

void *user_main(void *) { run_main(__real_main); }

}  // namespace

}  // namespace psp

// libart's allocator calls this when memory runs out, in place of handing its
// caller a null pointer; it is called on the thread drawing the frame. The
// program ends through the normal exit, as on sceKernelExitGame, with status
// 1: the screenshot of the last frame shown, the recording and the trace
// keep what they hold.
extern "C" void art_out_of_memory(size_t) {
    free(psp::g_exit_reserve.exchange(nullptr));
    psp::say_stopped("out of memory");
    psp::system_set_failed();
    psp::system_exit();
}

// Before any library's start-up code runs: the outputs are made safe to
// write, and from here on a signal that asks to quit is held until it can be
// served.
static void prepare() {
    psp::outputs_prepare();
    psp::hold_exit_signals();
}
__attribute__((section(".preinit_array"), used)) static void (*const g_prepare)() = prepare;

extern "C" int __wrap_main(int argc, char **argv) {
    using namespace psp;
    std::set_terminate(on_terminate);
    offer_backends(backend_names(), backend_settings());
    std::string error;
    // The program takes no command line: the stand-in reads it, the
    // settings' flags, and answers --help and --version.
    std::optional<CommandLine> line = read_command_line(argc, argv, error);
    if (!line || line->ask != CommandLine::Ask::Run) {
        // Nothing runs that could serve an exit request: Ctrl-C just ends it.
        release_exit_signals();
        if (!line) {
            say(error);
            exit(2);
        }
        exit(answer_command_line(line->ask, module_name() + " " + GD_VERSION, print_all_keys));
    }
    // Set before the signal thread starts, which may end the process at once.
    set_ending(Ending{backend_close, backend_abandon, record_finish, record_abandon, backend_leak_checkable});
    catch_fatal_signals();
    kernel_on_exit_game(system_exit);
    if (!start_signal_thread(error) || !start_exit_thread(error))
        fail(1, error);
    const Settings *taken = take_settings(line->flags, getenv, error);
    if (!taken)
        fail(2, error);
    const Settings &s = *taken;
    g_exit_reserve = malloc(kExitReserve);
    if (!vram_map(error))
        fail(1, error);

    // The loader reads the module information record.
    std::string name = module_name();
    trace_module_loaded();

    // The display's listeners: the stats and PSP_EXIT_AFTER, then the
    // recording, whose encoder's threads start here, with the signals
    // blocked.
    listen_as_set(s);
    int status = 1;
    if (!s.record.empty() && !record_open(s.record, record_scale(s), s.vblank == VblankKind::Fast, error, status))
        fail(status, error);
    if (!backend_open(s, name.c_str(), error, status)) {
        record_discard();
        fail(status, error);
    }
    // Nothing can refuse the start any more: the trace file is the
    // program's to write.
    trace_commit();
    display_start(s.vblank == VblankKind::Fast);

    if (!start_host_thread(user_main, "user_main", kMainStack, error)) {
        record_discard();
        fail(1, error);
    }

    serve_exit_requests();
    backend_run();
    abort();
}
