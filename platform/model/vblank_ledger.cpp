#include "platform/model/vblank_ledger.h"

#include <algorithm>

namespace psp {

void VblankLedger::set_paused(bool paused, nanoseconds t) {
    if (paused && !paused_)
        pause_from_ = vblank_after(t);
    paused_ = paused;
    steps_ = 0;
}

bool VblankLedger::step() {
    if (!paused_)
        return false;
    steps_++;
    return true;
}

long VblankLedger::begin_wait(nanoseconds t, nanoseconds &drawn) {
    waits_++;
    drawn = waits_ > 1 ? t - last_return_ : nanoseconds{};
    stepped_ = false;
    on_way_ = false;
    paused_here_ = 0;
    holding_ = false;
    return waits_;
}

int64_t VblankLedger::held_vblanks(nanoseconds t) const {
    return std::max<int64_t>(0, vblank_after(t) - held_from_);
}

// Held while paused, as by the console's home screen, unless a frame step
// lets the wait through. A pause that comes while the wait is on its way to
// the vblank holds it as well: once paused, no frame is shown but by a step.
VblankStep VblankLedger::next(nanoseconds t) {
    if (!holding_ && paused_ && steps_ == 0 && !stepped_) {
        holding_ = true;
        held_since_ = t;
        // The first vblank the pause keeps from this frame: the one the wait
        // was on its way to, or else the first that passed paused.
        held_from_ = on_way_ ? k_ : first_paused_vblank();
        on_way_ = false;
    }
    if (holding_) {
        if (paused_ && steps_ == 0 && !frozen_)
            return {VblankStep::Hold};
        held_ += t - held_since_;
        if (!fast_) {
            int64_t passed = held_vblanks(t);
            paused_vblanks_ += passed;
            paused_here_ += passed;
        }
        holding_ = false;
    }
    if (paused_ && steps_ > 0 && !stepped_) {
        steps_--;
        stepped_ = true;
    }
    if (fast_) {
        k_ = last_vblank_ + 1;
        return meet(t);
    }
    if (!on_way_) {
        k_ = vblank_after(t);
        on_way_ = true;
    }
    if (frozen_ || t >= vblank_time(k_))
        return meet(t);
    return {VblankStep::Until, vblank_time(k_)};
}

VblankStep VblankLedger::meet(nanoseconds t) {
    // A step's frame: the vblanks since the pause began or since the last
    // step's frame passed paused, the time the main thread took to come back
    // to its wait among them, but for the one that shows it.
    if (stepped_ && !fast_) {
        int64_t passed = std::max<int64_t>(0, k_ - first_paused_vblank());
        paused_vblanks_ += passed - paused_here_;
        paused_here_ = passed;
        pause_from_ = k_ + 1;
    }
    // Vblanks that passed during the pause are not missed frames.
    if (last_vblank_ >= 0 && k_ > last_vblank_ + 1 + paused_here_)
        missed_ += k_ - last_vblank_ - 1 - paused_here_;
    last_vblank_ = k_;
    if (!frozen_) {
        completed_++;
        shown_time_ = fast_ ? t - held_ : vblank_time(k_ - paused_vblanks_);
    }
    return {VblankStep::Meet, vblank_time(k_), k_};
}

DisplayPacing VblankLedger::pacing(nanoseconds now) const {
    DisplayPacing p;
    p.frames = completed_;
    p.missed = missed_;
    p.seconds = std::chrono::duration<double>(shown_time_).count();
    nanoseconds held = fast_ ? held_ + (holding_ ? now - held_since_ : nanoseconds{})
                             : vblank_time(paused_vblanks_ + (holding_ ? held_vblanks(now) : 0));
    p.paused_seconds = std::chrono::duration<double>(held).count();
    return p;
}

}  // namespace psp
