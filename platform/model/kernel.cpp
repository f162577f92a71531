/*
 * Runs the console's threads on host threads and delivers callbacks to them, with one mutex
 * guarding the tables of both. A thread is recorded first and then started, or adopted when its
 * host thread already runs. An exit request is queued on the thread that created the registered
 * callback, which runs it only from inside its callback-enabled sleep; taking it wakes the
 * requester. Trace lines are written with the lock released.
 */
#include "platform/model/kernel.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "console/psp.h"
#include "platform/model/errors.h"
#include "platform/model/faults.h"
#include "platform/model/trace.h"

namespace psp {

namespace {

constexpr size_t kMinHostStack = 512 * 1024;
constexpr int kMaxNameLength = 31;

struct Thread {
    int id = 0;
    std::string name;
    ThreadEntry entry = nullptr;
    int priority = 0;
    int stack_size = 0;
    size_t host_stack_size = 0;
    unsigned int attr = 0;
    bool started = false;
    bool ended = false;         // its entry has returned
    std::vector<char> args;
    // Holds an id at most once, because one is queued only when its notify_count rises from 0.
    std::deque<int> notified;   // callbacks waiting to run on this thread
    std::condition_variable wake;
};

struct Callback {
    std::string name;
    CallbackFunction func = nullptr;
    void *common = nullptr;
    Thread *owner = nullptr;
    int notify_count = 0;
    long taken = 0;             // times its thread has taken a notification
};

// The whole thread manager, under one lock.
struct Kernel {
    std::mutex mutex;
    // Starts at 1, so the initial 0 in exit_callback matches no callback. Threads and callbacks
    // share the counter, so no id names both.
    int next_id = 1;
    // Records are never erased, so the Thread pointers held by t_current, callbacks and running
    // host threads stay good.
    std::map<int, std::unique_ptr<Thread>> threads;
    std::map<int, Callback> callbacks;
    int exit_callback = 0;
    std::condition_variable changed;  // a thread ended or took a callback
};

// Lives as long as the process: threads may still wait on it while the
// process exits.
Kernel &kernel() {
    static Kernel *k = new Kernel;
    return *k;
}

// Null on a host thread neither adopted nor started here; such a thread can neither create a
// callback nor sleep for one.
thread_local Thread *t_current = nullptr;

std::atomic<void (*)()> g_exit_game{nullptr};

// Looks at no more than 32 bytes, which bounds the scan of an unterminated name: 31 characters
// pass, 32 are refused.
bool valid_name(const char *name) { return name && *name && strnlen(name, kMaxNameLength + 1) <= kMaxNameLength; }

void *thread_main(void *arg) {
    Thread *t = (Thread *)arg;
    t_current = t;
    set_current_thread_name(t->name.c_str());
    char *argp;
    unsigned int arglen;
    {
        // The starter holds this lock across pthread_create, so getting it means
        // sceKernelStartThread has finished with the record.
        std::lock_guard<std::mutex> lock(kernel().mutex);
        argp = t->args.empty() ? nullptr : t->args.data();
        arglen = (unsigned int)t->args.size();
    }
    // Called unlocked, since the entry makes kernel calls that take the lock themselves.
    t->entry(arglen, argp);
    std::lock_guard<std::mutex> lock(kernel().mutex);
    // Lets an exit request waiting on this thread give up at once instead of sitting out its grace
    // period.
    t->ended = true;
    kernel().changed.notify_all();
    return nullptr;
}

// Records a new thread with the next id. Caller holds the lock.
Thread &add_thread(Kernel &k, const char *name, ThreadEntry entry, int priority, int stack_size,
                   unsigned int attr) {
    auto t = std::make_unique<Thread>();
    t->id = k.next_id++;
    t->name = name;
    t->entry = entry;
    t->priority = priority;
    t->stack_size = stack_size;
    t->attr = attr;
    Thread &added = *t;
    k.threads[added.id] = std::move(t);
    return added;
}

}  // namespace

// Marked started without an entry, so sceKernelStartThread refuses it as not dormant. Only
// thread_main sets ended, so an exit request never reports ThreadEnded for it.
int kernel_adopt_thread(const char *name, unsigned int attr, int priority) {
    Kernel &k = kernel();
    std::lock_guard<std::mutex> lock(k.mutex);
    Thread &t = add_thread(k, name, nullptr, priority, 0, attr);
    t.started = true;
    t_current = &t;
    set_current_thread_name(t.name.c_str());
    return t.id;
}

ExitDelivery kernel_deliver_exit_request(std::chrono::milliseconds grace) {
    Kernel &k = kernel();
    std::unique_lock<std::mutex> lock(k.mutex);
    auto it = k.callbacks.find(k.exit_callback);
    if (it == k.callbacks.end())
        return ExitDelivery::NoCallback;
    Callback &cb = it->second;
    Thread &owner = *cb.owner;
    // This count only grows, so a change shows that the notification was taken; notify_count,
    // reset to 0 and raised again by others, could not show it.
    long taken = cb.taken;
    // Notifications still pending are merged: two requests before the thread wakes give one run
    // with count 2.
    if (cb.notify_count++ == 0)
        owner.notified.push_back(it->first);
    owner.wake.notify_all();
    // Waiting releases the lock so that the owner can take the notification. On a timeout the id
    // stays queued, and a later sceKernelSleepThreadCB still runs it.
    k.changed.wait_for(lock, grace, [&] { return cb.taken != taken || owner.ended; });
    if (cb.taken != taken)
        return ExitDelivery::Taken;
    return owner.ended ? ExitDelivery::ThreadEnded : ExitDelivery::NotWaiting;
}

void kernel_on_exit_game(void (*end)()) { g_exit_game = end; }

// Leaves out untouched when the id is unknown.
bool kernel_thread_info(int thid, ThreadInfo &out) {
    Kernel &k = kernel();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto it = k.threads.find(thid);
    if (it == k.threads.end())
        return false;
    const Thread &t = *it->second;
    out = {t.name, t.priority, t.stack_size, t.host_stack_size, t.attr, t.started};
    return true;
}

}  // namespace psp

using namespace psp;

// The first check that fails decides the result: a null entry with priority 0 gives
// kErrorIllegalEntry. Only a call that passes them all records a thread, which then waits for
// sceKernelStartThread.
extern "C" int sceKernelCreateThread(const char *name, ThreadEntry entry, int initPriority, int stackSize,
                                     unsigned int attr, void *option) {
    int result;
    if (failing(__func__))
        result = kErrorNoMemory;
    else if (!valid_name(name))
        result = kErrorIllegalArgument;
    else if (entry == nullptr)
        result = kErrorIllegalEntry;
    else if (initPriority < 1 || initPriority > 126)
        result = kErrorIllegalPriority;
    else if (stackSize < 0x200 || stackSize > 0x4000000)
        result = kErrorIllegalStackSize;
    else {
        Kernel &k = kernel();
        std::lock_guard<std::mutex> lock(k.mutex);
        result = add_thread(k, name, entry, initPriority, stackSize, attr).id;
    }
    trace_call(__func__, Result{result}, Str{name}, (const void *)entry, initPriority, stackSize,
               attr, (const void *)option);
    return result;
}

// The lock is held from the lookup until started is set, so two callers cannot both start the same
// thread.
extern "C" int sceKernelStartThread(int thid, unsigned int arglen, void *argp) {
    Kernel &k = kernel();
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        auto it = k.threads.find(thid);
        if (failing(__func__))
            result = kErrorNoMemory;
        else if (it == k.threads.end())
            result = kErrorUnknownThread;
        else if (it->second->started)
            result = kErrorNotDormant;
        else if (arglen > 0 && argp == nullptr)
            result = kErrorIllegalArgument;
        else {
            Thread &t = *it->second;
            // The argument block is copied, as onto the new thread's stack.
            if (argp)
                t.args.assign((char *)argp, (char *)argp + arglen);
            // Rounded up to whole 4096-byte units, with a floor of 512 KiB: 0x200 becomes 0x80000,
            // and 0x81001 becomes 0x82000.
            t.host_stack_size = std::max(kMinHostStack, ((size_t)t.stack_size + 4095) & ~(size_t)4095);
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, t.host_stack_size);
            // The handle is not kept and nobody joins the thread, so its host resources must be
            // freed when it ends.
            pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
            pthread_t handle;
            if (pthread_create(&handle, &attr, thread_main, &t) != 0) {
                // Here started stays false, so the same id can be started again.
                result = kErrorNoMemory;
            } else {
                // Host thread names are limited to 15 characters.
                pthread_setname_np(handle, t.name.substr(0, 15).c_str());
                t.started = true;
            }
            pthread_attr_destroy(&attr);
        }
    }
    trace_call(__func__, Result{result}, Id{thid}, arglen, (const void *)argp);
    return result;
}

// The calling thread becomes the owner, and only its own sceKernelSleepThreadCB runs the callback.
extern "C" int sceKernelCreateCallback(const char *name, CallbackFunction func, void *arg) {
    int result;
    Kernel &k = kernel();
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        if (failing(__func__))
            result = kErrorNoMemory;
        else if (t_current == nullptr)
            result = kErrorIllegalThread;
        else if (!valid_name(name) || func == nullptr)
            result = kErrorIllegalArgument;
        else {
            result = k.next_id++;
            k.callbacks[result] = Callback{name, func, arg, t_current, 0};
        }
    }
    trace_call(__func__, Result{result}, Str{name}, (const void *)func, (const void *)arg);
    return result;
}

extern "C" int sceKernelRegisterExitCallback(int cbid) {
    int result = 0;
    Kernel &k = kernel();
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        // A refused id leaves the earlier registration in place; an accepted one replaces it.
        if (failing(__func__) || k.callbacks.count(cbid) == 0)
            result = kErrorUnknownCallback;
        else
            k.exit_callback = cbid;
    }
    trace_call(__func__, Result{result}, Id{cbid});
    return result;
}

// Past the checks this never returns: the thread alternates between sleeping and running its
// callbacks.
extern "C" int sceKernelSleepThreadCB(void) {
    Thread *self = t_current;
    if (failing(__func__) || self == nullptr) {
        int result = self ? kErrorNoMemory : kErrorIllegalThread;
        trace_call(__func__, Result{result});
        return result;
    }
    // Blocks for good: written on entry, with no result.
    if (trace_enabled())
        trace_write(std::string(self->name) + " sceKernelSleepThreadCB()");
    Kernel &k = kernel();
    std::unique_lock<std::mutex> lock(k.mutex);
    for (;;) {
        // The queue is tested before sleeping, so a notification that came before this call is not
        // lost.
        self->wake.wait(lock, [&] { return !self->notified.empty(); });
        int cbid = self->notified.front();
        self->notified.pop_front();
        Callback &cb = k.callbacks[cbid];
        // Read and reset under one lock, so a notification that arrives while the callback runs
        // queues the id afresh.
        int count = cb.notify_count;
        cb.notify_count = 0;
        cb.taken++;
        k.changed.notify_all();
        // Copied so that the record is not read once unlocked. The callback may make kernel calls,
        // which would deadlock on this non-recursive mutex if it were still held.
        CallbackFunction func = cb.func;
        void *common = cb.common;
        std::string name = cb.name;
        lock.unlock();
        if (trace_enabled())
            trace_write(self->name + " callback(" + trace_format(Str{name.c_str()}) + ", " +
                        std::to_string(count) + ", 0, " + trace_format(common) + ")");
        func(count, 0, common);
        lock.lock();
    }
}

extern "C" void sceKernelExitGame(void) {
    // Ends the game: written on entry, with no result.
    if (trace_enabled())
        trace_write(std::string(current_thread_name()) + " sceKernelExitGame()");
    if (void (*end)() = g_exit_game)
        end();
    // Reached when no end function is set or it returns. Static destructors are skipped, as other
    // threads may still be running.
    _exit(0);
}
