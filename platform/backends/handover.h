// How a backend's first thread lets go of the display as the program ends:
// close, on any thread, asks; the first thread's loop sees it, lets go and
// parks until the process ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace psp {

class Handover {
public:
    // For the loop: whether close has asked.
    bool stop_asked();
    // For the loop, once it has let go: says so and waits for the end.
    [[noreturn]] void park();
    // For close: asks, and waits up to limit for the loop to let go.
    // False when it did not in time.
    bool ask_and_wait(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool closed_ = false;
};

}  // namespace psp
