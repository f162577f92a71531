/*
 * A clock moved by hand, and the loop that drives frames with it. A blocking wait records its
 * target in waiting_; the test reads it through waiting(), then pass() moves the time and wakes
 * the display. mutex_ guards now_ and waiting_, and is taken while the display's own lock is held.
 */
#include "tests/support/test_clock.h"

#include <gtest/gtest.h>

#include "console/psp.h"

namespace testing_support {

using std::chrono::nanoseconds;

nanoseconds TestClock::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void TestClock::wait_until(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                           nanoseconds t) const {
    {
        std::lock_guard<std::mutex> own(mutex_);
        if (t != psp::kNever && waits_ == Waits::Leap) {
            // max keeps the clock from running back: at 20 ms, a wait for 15 ms leaves 20.
            now_ = std::max(now_, t);
            return;
        }
        if (t != psp::kNever && now_ >= t)
            return;
        waiting_ = t;
        changed_.notify_all();
    }
    // This may wake for any reason, so the caller must look at the time again.
    changed.wait(lock);
    std::lock_guard<std::mutex> own(mutex_);
    waiting_.reset();
}

void TestClock::forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.reset();
}

void TestClock::pass(nanoseconds d) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ += d;
        // Cleared with the move, so that waiting() cannot return the old target before the display
        // has looked again.
        waiting_.reset();
    }
    psp::display_time_moved();
}

void TestClock::control(const std::function<void()> &change) {
    forget();
    change();
}

std::optional<nanoseconds> TestClock::waiting(const std::function<bool()> &also) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::minutes(1), [&] { return waiting_ && also(); }))
        return std::nullopt;
    return waiting_;
}

Frames::Frames(int n)
    : thread([this, n] {
          for (int i = 0; i < n; i++) {
              sceDisplayWaitVblankStart();
              returned++;
          }
      }) {}

Frames::~Frames() {
    if (thread.joinable())
        thread.join();
}

std::function<bool()> Frames::at(int n) {
    return [this, n] { return returned == n; };
}

void run_to(TestClock &clock, Frames &f, int n, const std::function<void()> &before_each) {
    for (int done = f.returned; done < n; done++) {
        // Asking for exactly done returns ties the target to the next frame's wait.
        std::optional<nanoseconds> until = clock.waiting(f.at(done));
        ASSERT_TRUE(until && *until != psp::kNever);
        if (before_each)
            before_each();
        clock.pass(*until - clock.now());
    }
}

}  // namespace testing_support
