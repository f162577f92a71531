#include "platform/web/threads.h"

#include <emscripten.h>
#include <emscripten/fiber.h>
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

// The thread_local variables of the files built with fiber_local.h.
extern "C" char __start_gd_fiber_locals[], __stop_gd_fiber_locals[];

namespace web {

namespace {

// Enough for libart's frame on the main thread; the others need far less.
constexpr size_t kStack = 1 << 20;
// Where Asyncify keeps a fiber's call stack while it waits.
constexpr size_t kAsyncStack = 64 << 10;

size_t locals_size() { return (size_t)(__stop_gd_fiber_locals - __start_gd_fiber_locals); }

void save_locals(std::vector<char> &into) { into.assign(__start_gd_fiber_locals, __stop_gd_fiber_locals); }
void load_locals(const std::vector<char> &from) { memcpy(__start_gd_fiber_locals, from.data(), locals_size()); }

struct Fiber {
    emscripten_fiber_t context;
    std::unique_ptr<char[]> stack;
    std::unique_ptr<char[]> async_stack = std::make_unique<char[]>(kAsyncStack);
    void *(*body)(void *) = nullptr;
    void *arg = nullptr;
    std::vector<char> locals;                // its thread_local variables while it does not run
    const pthread_cond_t *waiting = nullptr;  // the condition it waits on
    double deadline_ms = 0;                  // CLOCK_REALTIME; infinite for an untimed wait
    bool timed_out = false;
};

struct Threads {
    Threads() { save_locals(initial_locals); }
    Fiber host;                    // the page's own context
    std::vector<std::unique_ptr<Fiber>> fibers;
    std::deque<Fiber *> ready;
    Fiber *current = nullptr;      // nullptr: the page's own context
    std::vector<char> initial_locals;
    double turn_ends_ms = 0;
    bool host_known = false;
};

Threads &threads() {
    static Threads *t = new Threads;
    return *t;
}

double realtime_ms() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

[[noreturn]] void misuse(const char *what) {
    fprintf(stderr, "gradientdemo: %s\n", what);
    abort();
}

// From a fiber: back to the page's context, until the fiber runs again.
void give_way() {
    Threads &t = threads();
    emscripten_fiber_swap(&t.current->context, &t.host.context);
}

[[noreturn]] void fiber_main(void *arg) {
    Fiber *f = (Fiber *)arg;
    f->body(f->arg);
    // A thread whose body returns has ended: it is never ready again.
    for (;;)
        give_way();
}

void run(Fiber *f) {
    Threads &t = threads();
    save_locals(t.host.locals);
    load_locals(f->locals);
    t.current = f;
    emscripten_fiber_swap(&t.host.context, &f->context);
    t.current = nullptr;
    save_locals(f->locals);
    load_locals(t.host.locals);
}

void make_ready(Fiber *f) {
    f->waiting = nullptr;
    threads().ready.push_back(f);
}

int wait(const pthread_cond_t *cond, const timespec *until) {
    Threads &t = threads();
    Fiber *self = t.current;
    if (!self)
        misuse("the page's own context cannot wait");
    self->waiting = cond;
    self->deadline_ms = until ? until->tv_sec * 1e3 + until->tv_nsec / 1e6 : HUGE_VAL;
    self->timed_out = false;
    give_way();
    return self->timed_out ? ETIMEDOUT : 0;
}

int wake(const pthread_cond_t *cond, bool all) {
    for (auto &f : threads().fibers)
        if (f->waiting == cond) {
            make_ready(f.get());
            if (!all)
                break;
        }
    return 0;
}

}  // namespace

void threads_run(double budget_ms) {
    Threads &t = threads();
    if (t.current)
        misuse("fibers are run from the page's own context");
    if (!t.host_known) {
        emscripten_fiber_init_from_current_context(&t.host.context, t.host.async_stack.get(), kAsyncStack);
        t.host_known = true;
    }
    double now = realtime_ms();
    t.turn_ends_ms = now + budget_ms;
    for (;;) {
        for (auto &f : t.fibers)
            if (f->waiting && f->deadline_ms <= now) {
                f->timed_out = true;
                make_ready(f.get());
            }
        if (t.ready.empty())
            return;
        Fiber *f = t.ready.front();
        t.ready.pop_front();
        run(f);
        now = realtime_ms();
        if (now >= t.turn_ends_ms)
            return;
    }
}

void threads_give_way_when_due() {
    Threads &t = threads();
    if (t.current && realtime_ms() >= t.turn_ends_ms) {
        t.ready.push_back(t.current);
        give_way();
    }
}

}  // namespace web

using namespace web;

extern "C" {

int __wrap_pthread_create(pthread_t *thread, const pthread_attr_t *, void *(*body)(void *), void *arg) {
    Threads &t = threads();
    auto f = std::make_unique<Fiber>();
    f->stack = std::make_unique<char[]>(kStack);
    f->body = body;
    f->arg = arg;
    f->locals = t.initial_locals;
    emscripten_fiber_init(&f->context, fiber_main, f.get(), f->stack.get(), kStack, f->async_stack.get(),
                          kAsyncStack);
    *thread = (pthread_t)(uintptr_t)f.get();
    t.ready.push_back(f.get());
    t.fibers.push_back(std::move(f));
    return 0;
}

// The C library has no thread names without threads; the fibers need none.
int pthread_setname_np(pthread_t, const char *) { return 0; }

int __wrap_pthread_cond_wait(pthread_cond_t *cond, pthread_mutex_t *) { return wait(cond, nullptr); }

int __wrap_pthread_cond_timedwait(pthread_cond_t *cond, pthread_mutex_t *, const struct timespec *until) {
    return wait(cond, until);
}

int __wrap_pthread_cond_signal(pthread_cond_t *cond) { return wake(cond, false); }

int __wrap_pthread_cond_broadcast(pthread_cond_t *cond) { return wake(cond, true); }

}  // extern "C"
