// The display's arithmetic of time: which vblank a wait meets, which vblanks
// passed paused and which were missed, and the display time the frames
// shown took. It is told every time point (the time since the display
// started) and reads no clock, waits for nothing and takes no lock: the
// display calls it under its own lock, and tests play it timelines.
#pragma once

#include <chrono>
#include <cstdint>

namespace psp {

using std::chrono::nanoseconds;

// One vertical blank every 1001/60000 s (9 MHz / (525 x 286)): vblank k
// comes at vblank_time(k) after the start, to the nanosecond below.
constexpr nanoseconds vblank_time(int64_t k) { return nanoseconds(k * 1001000000LL / 60); }
// The first vblank after time t: the least k whose vblank_time(k) > t, so
// that a wait that begins at the very time of a vblank meets the next one.
constexpr int64_t vblank_after(nanoseconds t) { return ((t.count() + 1) * 60 + 1001000000 - 1) / 1001000000; }

// The display's pacing since its start.
struct DisplayPacing {
    long frames = 0;        // frames completed: vblank waits that ended at a vblank
    long missed = 0;        // vblanks that passed while a frame overran
    double seconds = 0;     // from the start to the last completed frame's vblank, less paused time
    double paused_seconds = 0;  // the main thread held by the pause, up to now
};

// What a vblank wait does next.
struct VblankStep {
    enum What {
        Hold,   // wait until the pause is lifted, a step comes or the display freezes
        Until,  // wait until the time at, or until the pause holds the wait
        Meet,   // vblank k is this wait's: it returns
    } what;
    nanoseconds at{};
    int64_t vblank = 0;
};

class VblankLedger {
public:
    // Real vblanks are on the 59.94 Hz grid; fast ones come as soon as the
    // program waits, their display time the time not paused.
    explicit VblankLedger(bool fast = false) : fast_(fast) {}

    // The controls.
    void set_paused(bool paused, nanoseconds t);
    bool paused() const { return paused_; }
    // While paused, lets one more wait through. False when not paused.
    bool step();
    // The exit request: waits meet their vblank at once, and count no frame.
    void freeze() { frozen_ = true; }
    bool frozen() const { return frozen_; }

    // A vblank wait, told the time at each point it looks. It begins at t:
    // returns its number (1 for the first) and sets drawn to the time since
    // the last wait returned (0 for the first).
    long begin_wait(nanoseconds t, nanoseconds &drawn);
    // What the wait does at t: asked again whenever it wakes, for any
    // reason, until it meets its vblank.
    VblankStep next(nanoseconds t);
    // The wait returns at t.
    void end_wait(nanoseconds t) { last_return_ = t; }

    DisplayPacing pacing(nanoseconds now) const;

private:
    // The first vblank since the last frame shown that passed paused.
    int64_t first_paused_vblank() const { return pause_from_ > last_vblank_ + 1 ? pause_from_ : last_vblank_ + 1; }
    // Vblanks that passed from the one the hold kept from its frame until t.
    int64_t held_vblanks(nanoseconds t) const;
    VblankStep meet(nanoseconds t);

    bool fast_;
    bool paused_ = false;
    long steps_ = 0;        // waits to let through while paused
    bool frozen_ = false;
    long waits_ = 0;
    nanoseconds last_return_{};
    // While paused: the first vblank of the pause, or the one after the
    // frame a step showed. The vblanks from it on pass paused, whether the
    // main thread was held at its wait or still drawing.
    int64_t pause_from_ = 0;

    // The wait under way.
    bool stepped_ = false;      // a step lets it through
    bool on_way_ = false;       // on its way to vblank k_
    int64_t k_ = 0;
    int64_t paused_here_ = 0;   // vblanks that passed while it was held
    bool holding_ = false;      // held by the pause since held_since_
    nanoseconds held_since_{};
    int64_t held_from_ = 0;     // while held: the first vblank kept from its frame

    // The totals.
    int64_t last_vblank_ = -1;
    long completed_ = 0;
    long missed_ = 0;
    // The display time up to the last completed frame's vblank, less the
    // time paused.
    nanoseconds shown_time_{};
    // The time paused. The main thread held in its wait keeps the vblanks
    // from their frames: with real vblanks, the time paused is the vblanks
    // that passed while it was held, whole intervals on the grid, so that a
    // frame shown after a pause counts one interval, as any other. With fast
    // ones it is the time held.
    int64_t paused_vblanks_ = 0;
    nanoseconds held_{};
};

}  // namespace psp
