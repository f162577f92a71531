#include "platform/backends/handover.h"

namespace psp {

bool Handover::stop_asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

void Handover::park() {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
    // The process ends from the thread that closed the backend.
    for (;;)
        changed_.wait(lock);
}

bool Handover::ask_and_wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_ = true;
    return changed_.wait_for(lock, limit, [this] { return closed_; });
}

}  // namespace psp
