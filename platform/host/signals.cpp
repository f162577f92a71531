#include "platform/host/signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/host/ending.h"
#include "platform/host/output.h"
#include "platform/host/threads.h"

namespace psp {

namespace {

// Set before any thread exists.
sigset_t g_exit_signals;
// How often a request waiting for start-up looks whether it is served.
constexpr std::chrono::milliseconds kStartLook{50};

const char *signal_name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP"; }

// Ends the process at once: takes no lock, waits for no output. The line
// says why: a second signal, or a first that start-up did not serve in time.
[[noreturn]] void quit_at_once(int sig, bool second) {
    abandon_display();  // the terminal back as it was, before the line
    const char *name = sig == SIGINT ? "Ctrl-C" : signal_name(sig);
    char msg[120];
    if (second)
        snprintf(msg, sizeof msg, "gradientdemo: second %s, quitting at once\n", name);
    else
        snprintf(msg, sizeof msg, "gradientdemo: %s, and start-up has not finished in %d s: quitting at once\n", name,
                 (int)kStartGrace.count());
    pollfd p{standard_error().fd(), POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT))
        (void)!write(p.fd, msg, strlen(msg));
    abandon_files();
    _exit(128 + sig);
}

// Signals whose default ends the process, and the actions they had.
const int kFatalSignals[] = {SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,    SIGSEGV,
                             SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGSYS};
struct sigaction g_fatal_was[NSIG];

void on_fatal(int sig, siginfo_t *info, void *) {
    abandon_display();
    abandon_files();
    sigaction(sig, &g_fatal_was[sig], nullptr);
    // A fault comes back when the instruction runs again, to the handler
    // that was there before (the sanitizers'); a sent signal is sent again.
    if (info->si_code <= 0 || sig == SIGABRT || sig == SIGQUIT || sig == SIGTRAP)
        raise(sig);
}

void *take_signals(void *) {
    const sigset_t set = g_exit_signals;
    if (sigisemptyset(&set))
        return nullptr;  // all three ignored: nothing to wait for
    for (int count = 0;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0)
            continue;
        // Only a second signal is the second: a request from elsewhere, or
        // an exit under way, does not count.
        if (++count > 1)
            quit_at_once(sig, true);
        request_exit(signal_name(sig));
        // Start-up serves it once done; the end does not wait longer for it.
        auto until = std::chrono::steady_clock::now() + kStartGrace;
        while (!serving_exit_requests()) {
            auto left = until - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                quit_at_once(sig, false);
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::min<std::chrono::steady_clock::duration>(left, kStartLook))
                          .count();
            timespec wait{(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
            int next = sigtimedwait(&set, nullptr, &wait);
            if (next > 0)
                quit_at_once(next, true);
        }
    }
}

}  // namespace

void hold_exit_signals() {
    sigemptyset(&g_exit_signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was;
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaddset(&g_exit_signals, sig);
    }
    pthread_sigmask(SIG_BLOCK, &g_exit_signals, nullptr);
}

void catch_fatal_signals() {
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    for (int sig : kFatalSignals) {
        struct sigaction was;
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaction(sig, &sa, &g_fatal_was[sig]);
    }
}

void release_exit_signals() { pthread_sigmask(SIG_UNBLOCK, &g_exit_signals, nullptr); }

bool start_signal_thread(std::string &why) {
    standard_error();  // opened before the thread reads its descriptor
    return start_host_thread(take_signals, "psp_signals", kHostThreadStack, why);
}

}  // namespace psp
