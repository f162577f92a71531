#include "platform/model/display_clock.h"

namespace psp {

namespace {

class SteadyClock : public DisplayClock {
public:
    std::chrono::nanoseconds now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
    // Absolute deadlines on the monotonic clock: the grid never drifts.
    void wait_until(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                    std::chrono::nanoseconds t) const override {
        if (t == kNever)
            changed.wait(lock);
        else
            changed.wait_until(lock, std::chrono::steady_clock::time_point(
                                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(t)));
    }
};

}  // namespace

// Lives as long as the process: the display may still wait on it while the
// process exits.
DisplayClock &steady_display_clock() {
    static SteadyClock *clock = new SteadyClock;
    return *clock;
}

}  // namespace psp
