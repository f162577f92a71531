// The display's clock: the time, and a way to wait for a time. The display
// reads the time only from its clock and waits only through it, so it knows
// nothing of its host. The desktop's is the steady clock. A test hands in
// one whose time it moves itself; so can a host that paces the display from
// outside: told "a vblank now", it moves its clock to that vblank's time
// (vblank_time(k), vblank_ledger.h) and calls display_time_moved().
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace psp {

class DisplayClock {
public:
    virtual ~DisplayClock() = default;
    // The time since a fixed origin of the clock's own; it never goes back.
    virtual std::chrono::nanoseconds now() const = 0;
    // Waits on changed, lock held on entry and on return, until now() has
    // reached t (never, for kNever) or changed is notified. May return
    // early: the caller looks at the time again.
    virtual void wait_until(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                            std::chrono::nanoseconds t) const = 0;
};
constexpr std::chrono::nanoseconds kNever = std::chrono::nanoseconds::max();

// The steady clock, the display's by default.
DisplayClock &steady_display_clock();

// For a clock whose owner moves its time: the time has moved, and the
// display's waits look at it again.
void display_time_moved();

}  // namespace psp
