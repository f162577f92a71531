// POSIX threads on the page's one thread. The stand-in's model runs its
// console threads on host threads and waits on condition variables; in the
// browser each thread is a fiber (emscripten's, on Asyncify), and a wait
// gives way to the others. The page runs the fibers in turn from its
// animation frames (threads_run), so no SharedArrayBuffer and no
// cross-origin isolation are needed.
//
// The build routes the model's calls here with --wrap: pthread_create, and
// the condition variables' wait, timed wait, signal and broadcast. Mutexes
// stay the C library's no-ops: a fiber gives way only inside a wait, which
// releases its mutex. Each fiber keeps its own copy of the thread_local
// variables of the files built with platform/web/fiber_local.h.
#pragma once

namespace web {

// Runs the fibers that are ready, in the order they became ready, until
// every one waits or budget_ms of the page's time has gone. From the page's
// own context, never from a fiber.
void threads_run(double budget_ms);

// On a fiber: gives way when this turn of threads_run has used its budget,
// so that a fiber that never waits (fast vblanks) leaves the page its
// events. Elsewhere, does nothing.
void threads_give_way_when_due();

}  // namespace web
