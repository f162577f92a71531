#include "platform/host/ending.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "console/psp.h"
#include "platform/host/output.h"
#include "platform/host/screenshot.h"
#include "platform/host/settings.h"
#include "platform/host/stats.h"
#include "platform/model/display.h"
#include "platform/model/kernel.h"
#include "platform/model/trace.h"

// The leak checker's entry, present only in sanitized builds.
extern "C" void __lsan_do_leak_check(void) __attribute__((weak));

namespace psp {

namespace {

constexpr size_t kThreadStack = 1024 * 1024;

// The request, raised anywhere and served on "psp_exit". The lock is never
// held while anything is written, so raising a request never waits for an
// output.
struct Request {
    std::mutex mutex;
    std::condition_variable changed;
    const char *why = nullptr;
    bool ready = false;
};
Request &request() {
    static Request *r = new Request;
    return *r;
}

// What the end runs besides the host's own: set by startup, before any
// thread exists.
Ending g_ending;

std::atomic<bool> g_requested{false};
std::atomic<bool> g_exiting{false};
std::atomic<bool> g_failed{false};

// The signals that ask to quit: SIGINT, SIGTERM and SIGHUP, less those the
// process was started with ignored (nohup, a background job of a script),
// which stay ignored. Set before any thread exists.
sigset_t g_exit_signals;

const char *signal_name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP"; }

// Ends the process at once: takes no lock, waits for no output.
[[noreturn]] void quit_at_once(int sig) {
    if (g_ending.abandon_display)
        g_ending.abandon_display();  // the terminal back as it was, before the line
    char msg[80];
    snprintf(msg, sizeof msg, "gradientdemo: second %s, quitting at once\n", sig == SIGINT ? "Ctrl-C" : signal_name(sig));
    pollfd p{standard_error().fd(), POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT))
        (void)!write(p.fd, msg, strlen(msg));
    abandon_png();
    if (g_ending.abandon_recording)
        g_ending.abandon_recording();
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

void *serve_requests(void *) {
    Request &r = request();
    const char *why;
    {
        std::unique_lock<std::mutex> lock(r.mutex);
        r.changed.wait(lock, [&] { return r.ready && r.why; });
        why = r.why;
    }
    if (trace_enabled())
        trace_write(std::string("system exit request (") + why + ")");
    const char *cannot = nullptr;
    switch (kernel_deliver_exit_request(kCallbackGrace)) {
    case ExitDelivery::Taken:
        return nullptr;  // the program's callback decides
    case ExitDelivery::NoCallback:
        break;
    case ExitDelivery::ThreadEnded:
        cannot = "its thread has ended";
        break;
    case ExitDelivery::NotWaiting:
        cannot = "its thread is not waiting for callbacks";
        break;
    }
    if (cannot && trace_enabled())
        trace_write(std::string("system exit callback cannot run: ") + cannot);
    system_exit();
}

// PSP_EXIT_AFTER: the exit request at the N-th vblank wait.
class ExitCounter : public DisplayListener {
public:
    explicit ExitCounter(long after) : after_(after) {}
    void vblank_passed(long wait) override {
        if (wait == after_)
            request_exit("PSP_EXIT_AFTER");
    }

private:
    long after_;
};

// At exit: writes the screenshot and the stats line. False when either
// could not be written.
bool write_results() {
    const Settings &s = settings();
    bool ok = true;
    if (!s.screenshot.empty()) {
        std::vector<uint8_t> image;
        display_copy_latched(image);
        std::string where = shown_path(s.screenshot);
        if (int error = write_png(s.screenshot, image.data(), kLcdWidth, kLcdHeight)) {
            say("cannot write the screenshot to " + where + ": " + strerror(error));
            ok = false;
        } else {
            say("wrote the screenshot to " + where);
        }
    }
    // The line is what was asked for: losing it is a failure too.
    if (s.stats)
        ok = say(stats_line(stats_now())) && ok;
    return ok;
}

}  // namespace

void system_set_ending(const Ending &ending) { g_ending = ending; }

void system_listen(const Settings &s) {
    if (s.stats)
        stats_listen();
    if (s.exit_after > 0)
        display_listen(new ExitCounter(s.exit_after));
}

void system_release_signals() { pthread_sigmask(SIG_UNBLOCK, &g_exit_signals, nullptr); }

bool start_host_thread(void *(*body)(void *), const char *name, size_t stack, std::string &why) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, body, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        why = std::string("cannot create the thread ") + name + ": " + strerror(rc);
        return false;
    }
    pthread_setname_np(thread, name);
    return true;
}

void system_prepare() {
    outputs_prepare();
    sigemptyset(&g_exit_signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was;
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaddset(&g_exit_signals, sig);
    }
    pthread_sigmask(SIG_BLOCK, &g_exit_signals, nullptr);
}

bool system_start(std::string &why) {
    standard_error();  // opened before the signal thread reads its descriptor
    return start_host_thread(take_signals, "psp_signals", kThreadStack, why) &&
           start_host_thread(serve_requests, "psp_exit", kThreadStack, why);
}

void system_ready() {
    Request &r = request();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.ready = true;
    r.changed.notify_all();
}

bool exit_requested() { return g_requested.load(); }

void system_set_failed() { g_failed = true; }

void request_exit(const char *why) {
    if (g_requested.exchange(true))
        return;
    outputs_exiting();
    // No frame is drawn after the request: the screenshot shows the last one.
    display_freeze();
    Request &r = request();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.why = why;
    r.changed.notify_all();
}

void system_exit() {
    if (g_exiting.exchange(true)) {
        for (;;)
            pause();
    }
    outputs_exiting();
    display_freeze();
    // The display lets go first: a terminal shows the lines below only once
    // it is restored.
    if (g_ending.close_display)
        g_ending.close_display();
    bool ok = write_results();
    if (g_ending.finish_recording)
        ok = g_ending.finish_recording() && ok;
    ok = trace_finish() && ok;
    if (__lsan_do_leak_check && (!g_ending.leak_checkable || g_ending.leak_checkable()))
        __lsan_do_leak_check();
    _exit(ok && !g_failed ? 0 : 1);
}

}  // namespace psp

extern "C" void sceKernelExitGame(void) {
    if (psp::trace_enabled())
        psp::trace_write(std::string(psp::current_thread_name()) + " sceKernelExitGame()");
    psp::system_exit();
}
