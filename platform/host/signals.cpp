#include "platform/host/signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/host/ending.h"
#include "platform/host/output.h"
#include "platform/host/threads.h"

namespace psp {

namespace {

// Set before any thread exists.
sigset_t g_exit_signals;

const char *signal_name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP"; }

// Ends the process at once: takes no lock, waits for no output.
[[noreturn]] void quit_at_once(int sig) {
    abandon_display();  // the terminal back as it was, before the line
    char msg[80];
    snprintf(msg, sizeof msg, "gradientdemo: second %s, quitting at once\n", sig == SIGINT ? "Ctrl-C" : signal_name(sig));
    pollfd p{standard_error().fd(), POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT))
        (void)!write(p.fd, msg, strlen(msg));
    abandon_files();
    _exit(128 + sig);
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
            quit_at_once(sig);
        request_exit(signal_name(sig));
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

void release_exit_signals() { pthread_sigmask(SIG_UNBLOCK, &g_exit_signals, nullptr); }

bool start_signal_thread(std::string &why) {
    standard_error();  // opened before the thread reads its descriptor
    return start_host_thread(take_signals, "psp_signals", kHostThreadStack, why);
}

}  // namespace psp
