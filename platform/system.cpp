/*
 * Brings the ways of ending the program to one shutdown path. Signals become exit requests on a
 * dedicated thread, a request goes to the exit callback or straight to shutdown, and
 * sceKernelExitGame enters shutdown directly. Two atomic flags let the first request and the first
 * shutdown through, whichever threads they come from.
 */
#include "platform/system.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "console/psp.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/kernel.h"
#include "platform/record.h"
#include "platform/trace.h"

// The leak checker's entry, present only in sanitized builds.
extern "C" void __lsan_do_leak_check(void) __attribute__((weak));

namespace psp {

namespace {
// Set once a request is raised, while the program may still run; g_exiting marks that shutdown
// itself has begun.
std::atomic<bool> g_requested{false};
std::atomic<bool> g_exiting{false};
}  // namespace

bool exit_requested() { return g_requested.load(); }

void request_exit(const char *why) {
    if (g_requested.exchange(true))
        return;
    if (trace_enabled())
        trace_write(std::string("system exit request (") + why + ")");
    display_freeze();
    // False means nothing took the request, so this thread ends the program itself.
    if (!kernel_notify_exit_callback())
        system_exit();
}

void system_exit() {
    if (g_exiting.exchange(true)) {
        // The function must not return, so a late caller sleeps until _exit ends the process; the
        // loop covers pause returning after a signal.
        for (;;)
            pause();
    }
    display_freeze();
    // The display lets go first: a terminal shows the lines below only once
    // it is restored.
    backend_close();
    bool ok = display_finish();
    // record_finish stands left of && so that it runs even when display_finish failed.
    ok = record_finish() && ok;
    // _exit runs no exit handlers and flushes no stdio buffers, so the flushing is done by hand.
    trace_flush();
    fflush(stdout);
    fflush(stderr);
    if (__lsan_do_leak_check && backend_leak_checkable())
        __lsan_do_leak_check();
    _exit(ok ? 0 : 1);
}

void start_signal_thread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // sigwait needs the signals blocked, and new threads inherit this mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        pthread_setname_np(pthread_self(), "psp_signals");
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0)
                continue;
            // The earlier request need not have been a Ctrl-C: after SIGTERM, the first SIGINT
            // already quits here.
            if (sig == SIGINT && exit_requested()) {
                backend_abandon();
                static const char msg[] = "gradientdemo: second Ctrl-C, quitting at once\n";
                (void)!write(2, msg, sizeof msg - 1);
                // 130 is the shell's convention for death by SIGINT, 128 + 2.
                _exit(130);
            }
            request_exit(sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP");
        }
    }).detach();
}

}  // namespace psp

extern "C" void sceKernelExitGame(void) {
    if (psp::trace_enabled())
        psp::trace_write(std::string(psp::current_thread_name()) + " sceKernelExitGame()");
    psp::system_exit();
}
