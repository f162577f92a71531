// The display's clock in tests: its time moves only when the test moves it,
// so that nothing the display does waits for real time. A wait for a time
// either leaps the clock to it at once (one thread plays the program and
// the clock: its frames take the time it passes, its vblanks none), or
// blocks until the test moves the time. A wait held by the pause blocks
// either way, until the test's other thread lifts it or steps.
#pragma once

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/model/display_clock.h"

namespace testing_support {

class TestClock : public psp::DisplayClock {
public:
    enum class Waits { Leap, Block };
    explicit TestClock(Waits waits) : waits_(waits) {}

    std::chrono::nanoseconds now() const override;
    void wait_until(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                    std::chrono::nanoseconds t) const override;

    // Moves the time on, and wakes the display's waits to look at it.
    void pass(std::chrono::nanoseconds d);
    // Does what changes the display (a pause, a step), from the test's own
    // thread, as the backend's would.
    void control(const std::function<void()> &change);
    // Waits until the display's wait, having looked at the last change,
    // waits, and also holds: returns what it waits for, a time or
    // psp::kNever while held by the pause; nothing when that does not come
    // within a minute.
    std::optional<std::chrono::nanoseconds> waiting(const std::function<bool()> &also = [] { return true; });

private:
    // Forgets what the display's wait waits for: it looks again.
    void forget();

    Waits waits_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::chrono::nanoseconds now_{};
    mutable std::optional<std::chrono::nanoseconds> waiting_;  // what the display's wait waits for
};

// The main thread's loop on a thread of the test: n frames, counted as each
// wait returns.
struct Frames {
    std::atomic<int> returned{0};
    std::thread thread;
    explicit Frames(int n);
    ~Frames();
    // Whether exactly n waits have returned.
    std::function<bool()> at(int n);
};

// Moves the time to each vblank the display's waits are on their way to,
// until n of them have returned; calls before_each as each waits, before
// the time moves on.
void run_to(TestClock &clock, Frames &f, int n, const std::function<void()> &before_each = {});

}  // namespace testing_support
