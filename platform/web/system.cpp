// Program control in the browser: the exit request and the end of the
// program, as on the desktop (platform/host/system.h) but on the page's
// fibers. The page raises the request (q, Esc) or PSP_EXIT_AFTER does; the
// fiber "psp_exit" hands it to the program's exit callback, whose
// sceKernelExitGame ends the program. There are no signals.
#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "console/psp.h"
#include "platform/host/output.h"
#include "platform/host/settings.h"
#include "platform/host/stats.h"
#include "platform/host/system.h"
#include "platform/model/display.h"
#include "platform/model/kernel.h"
#include "platform/model/trace.h"
#include "platform/web/page.h"
#include "platform/web/threads.h"

namespace psp {

namespace {

struct Request {
    std::mutex mutex;
    std::condition_variable changed;
    const char *why = nullptr;
};
Request g_request;
bool g_exiting = false;
bool g_failed = false;

void *serve_requests(void *) {
    const char *why;
    {
        std::unique_lock<std::mutex> lock(g_request.mutex);
        g_request.changed.wait(lock, [] { return g_request.why != nullptr; });
        why = g_request.why;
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

}  // namespace

bool system_start(std::string &why) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, serve_requests, nullptr) != 0) {
        why = "cannot create the thread psp_exit";
        return false;
    }
    return true;
}

void system_listen(const Settings &s) {
    if (s.stats)
        stats_listen();
    if (s.exit_after > 0)
        display_listen(new ExitCounter(s.exit_after));
}

void request_exit(const char *why) {
    std::lock_guard<std::mutex> lock(g_request.mutex);
    if (g_request.why)
        return;
    // No frame is drawn after the request: the picture shown is the last.
    display_freeze();
    g_request.why = why;
    g_request.changed.notify_all();
}

bool exit_requested() {
    std::lock_guard<std::mutex> lock(g_request.mutex);
    return g_request.why != nullptr;
}

void system_set_failed() { g_failed = true; }

void system_exit() {
    if (g_exiting)
        web::threads_stop_here();
    g_exiting = true;
    display_freeze();
    bool ok = true;
    if (settings().stats)
        ok = say(stats_line(stats_now()));
    ok = trace_finish() && ok;
    web::threads_end();
    web::page_ended(ok && !g_failed ? 0 : 1);
    web::threads_stop_here();
}

}  // namespace psp

extern "C" void sceKernelExitGame(void) {
    if (psp::trace_enabled())
        psp::trace_write(std::string(psp::current_thread_name()) + " sceKernelExitGame()");
    psp::system_exit();
}
