#include "platform/host/ending.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/host/output.h"
#include "platform/host/screenshot.h"
#include "platform/host/settings.h"
#include "platform/host/stats.h"
#include "platform/host/threads.h"
#include "platform/model/display.h"
#include "platform/model/kernel.h"
#include "platform/model/trace.h"

// The leak checker's entry, present only in sanitized builds.
extern "C" void __lsan_do_leak_check(void) __attribute__((weak));

namespace psp {

namespace {

// The request, raised anywhere and served on "psp_exit". The lock is never
// held while anything is written, so raising a request never waits for an
// output.
struct Request {
    std::mutex mutex;
    std::condition_variable changed;
    const char *why = nullptr;
};
Request &request() {
    static Request *r = new Request;
    return *r;
}

// What the end runs besides the host's own: set by startup, before any
// thread exists.
Ending g_ending;

std::atomic<bool> g_requested{false};
// Start-up is done: set under the request's lock, read by the signal
// thread without it.
std::atomic<bool> g_serving{false};
std::atomic<bool> g_exiting{false};
std::atomic<bool> g_failed{false};

void *serve_requests(void *) {
    Request &r = request();
    const char *why;
    {
        std::unique_lock<std::mutex> lock(r.mutex);
        r.changed.wait(lock, [&] { return g_serving && r.why; });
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

void set_ending(const Ending &ending) { g_ending = ending; }

bool start_exit_thread(std::string &why) {
    return start_host_thread(serve_requests, "psp_exit", kHostThreadStack, why);
}

void serve_exit_requests() {
    Request &r = request();
    std::lock_guard<std::mutex> lock(r.mutex);
    g_serving = true;
    r.changed.notify_all();
}

bool serving_exit_requests() { return g_serving; }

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

void abandon_display() {
    if (g_ending.abandon_display)
        g_ending.abandon_display();
}

void abandon_files() {
    trace_withdraw();
    abandon_png();
    if (g_ending.abandon_recording)
        g_ending.abandon_recording();
}

}  // namespace psp
