// Threads and callbacks of the console's thread manager, on host threads.
#pragma once

#include <string>

namespace psp {

// Makes the calling host thread a console thread (the program's main thread,
// or a test's). Returns its id.
int kernel_adopt_thread(const char *name, unsigned int attr, int priority);

// Notifies the registered exit callback. Returns false when none is registered.
bool kernel_notify_exit_callback();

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
