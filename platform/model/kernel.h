// Threads and callbacks of the console's thread manager, on host threads.
#pragma once

#include <chrono>
#include <string>

namespace psp {

// Makes the calling host thread a console thread (the program's main thread,
// or a test's). Returns its id.
int kernel_adopt_thread(const char *name, unsigned int attr, int priority);

// Notifies the registered exit callback and waits up to grace for its thread
// to take it, in a callback-enabled wait.
enum class ExitDelivery {
    NoCallback,   // no exit callback is registered
    Taken,        // its thread runs it: the callback decides
    ThreadEnded,  // its thread has ended: it can never run
    NotWaiting,   // its thread did not wait for callbacks within the grace period
};
ExitDelivery kernel_deliver_exit_request(std::chrono::milliseconds grace);

// What sceKernelExitGame does once it has traced its call: ends the game, as
// the host sets it at start (its end, with the program's results); until
// then it ends the process at once with status 0.
void kernel_on_exit_game(void (*end)());

// What the thread manager knows of a thread, for tests and the trace.
struct ThreadInfo {
    std::string name;
    int priority = 0;
    int stack_size = 0;
    size_t host_stack_size = 0;
    unsigned int attr = 0;
    bool started = false;
};
bool kernel_thread_info(int thid, ThreadInfo &out);

}  // namespace psp
