// The display's arithmetic of vblanks, played made-up timelines: a program
// that draws each frame in a given time and then waits for the vblank, and
// the user's pauses, resumes and steps at given times. What each timeline
// must come to is worked out by hand from what the display promises: each
// frame shown counts one vblank interval of display time, a vblank that
// passes while the program overruns its frame is missed, and one that passes
// while paused is paused time, whether the program waited or drew.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/model/display_clock.h"
#include "platform/model/vblank_ledger.h"

namespace {

using psp::kNever;
using psp::VblankLedger;
using psp::VblankStep;
using std::chrono::nanoseconds;

// A time as a number of vblank intervals from the start: vblank k comes at k.
nanoseconds at(double intervals) { return nanoseconds(std::llround(intervals * 1001000000.0 / 60)); }
double seconds(double intervals) { return std::chrono::duration<double>(at(intervals)).count(); }

struct Control {
    double at;
    enum What { Pause, Resume, Step } what;
    int times = 1;
};

struct Timeline {
    const char *name;
    bool fast;
    // The drawing time before each wait, in intervals.
    std::vector<double> draws;
    std::vector<Control> controls;  // in time order
    // What it comes to: frames, vblanks missed, and in intervals the
    // display time shown and the time paused.
    long frames;
    long missed;
    double shown;
    double paused;
};
void PrintTo(const Timeline &t, std::ostream *os) { *os << t.name; }

// Plays the timeline as the display's wait does: at each time it looks, it
// asks the ledger what to do, and sleeps until the time it is told, until
// the next control or, when held, only until the next control.
psp::DisplayPacing play(const Timeline &tl) {
    VblankLedger ledger(tl.fast);
    size_t next = 0;
    auto control = [&](const Control &c) {
        for (int i = 0; i < c.times; i++) {
            if (c.what == Control::Step)
                EXPECT_TRUE(ledger.step()) << "a step while not paused, at " << c.at;
            else
                ledger.set_paused(c.what == Control::Pause, at(c.at));
        }
    };
    nanoseconds t{};
    for (double draw : tl.draws) {
        nanoseconds drawn_until = t + at(draw);
        for (; next < tl.controls.size() && at(tl.controls[next].at) <= drawn_until; next++)
            control(tl.controls[next]);
        t = drawn_until;
        nanoseconds drawn;
        ledger.begin_wait(t, drawn);
        for (;;) {
            VblankStep step = ledger.next(t);
            if (step.what == VblankStep::Meet)
                break;
            nanoseconds wake = step.what == VblankStep::Until ? step.at : kNever;
            if (next < tl.controls.size() && at(tl.controls[next].at) < wake) {
                t = std::max(t, at(tl.controls[next].at));
                control(tl.controls[next++]);
            } else if (wake != kNever) {
                t = wake;
            } else {
                ADD_FAILURE() << "held for ever at " << t.count() << " ns";
                return ledger.pacing(t);
            }
        }
        ledger.end_wait(t);
    }
    EXPECT_EQ(next, tl.controls.size()) << "controls after the last wait";
    return ledger.pacing(t);
}

class Timelines : public ::testing::TestWithParam<Timeline> {};

TEST_P(Timelines, ComeToTheFramesMissedShownAndPausedTimeWorkedOutByHand) {
    const Timeline &tl = GetParam();
    psp::DisplayPacing p = play(tl);
    EXPECT_EQ(p.frames, tl.frames);
    EXPECT_EQ(p.missed, tl.missed);
    EXPECT_NEAR(p.seconds, seconds(tl.shown), 1e-9);
    EXPECT_NEAR(p.paused_seconds, seconds(tl.paused), 1e-9);
    // Each frame shown and each vblank missed took one interval: with the
    // first frame at the first vblank, that is all the display time.
    if (!tl.fast) {
        EXPECT_NEAR(p.seconds, seconds((double)(p.frames + p.missed)), 1e-9);
    }
}

using C = Control;

INSTANTIATE_TEST_SUITE_P(
    Display, Timelines,
    ::testing::Values(
        // Vblank k comes at k; a frame drawn in half an interval meets the next.
        Timeline{"Steady", false, {0.5, 0.5, 0.5, 0.5}, {}, 4, 0, 4, 0},
        // 2.4 intervals a frame: each meets the third vblank, two missed.
        Timeline{"Overrun", false, {0.5, 2.4, 2.4}, {}, 3, 4, 7, 0},
        // Paused at 1.7 on the way to vblank 2, resumed at 5.2: 2 to 5 are
        // kept from frames, and the wait meets 6.
        Timeline{"PauseOnTheWayToTheVblank", false, {0.5, 0.5, 0.5}, {{1.7, C::Pause}, {5.2, C::Resume}}, 3, 0, 3, 4},
        // A program slower than the display, paused at 5.5 as it draws and
        // resumed at 9.3: 6 to 9 pass paused, its time drawing among them,
        // and 5 passed as it overran, before the pause.
        Timeline{"PauseWhileASlowerProgramDraws", false, {0.5, 2.4, 2.4, 2.4}, {{5.5, C::Pause}, {9.3, C::Resume}}, 4,
                 5, 9, 4},
        // Paused at 1.2; a step at 3.7 shows vblank 4, one at 6.2 vblank 7;
        // resumed at 8.1: frames at 1, 4, 7, 9 and 10, the rest paused.
        Timeline{"StepsOneAtATime", false, {0.5, 0.5, 0.5, 0.5, 0.5},
                 {{1.2, C::Pause}, {3.7, C::Step}, {6.2, C::Step}, {8.1, C::Resume}}, 5, 0, 5, 5},
        // Five steps at once at 2.3: five frames in a row at 3 to 7, then
        // held until 9.6.
        Timeline{"AStormOfSteps", false, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
                 {{1.2, C::Pause}, {2.3, C::Step, 5}, {9.6, C::Resume}}, 7, 0, 7, 3},
        // Three steps at once for a program slower than the display: each
        // step's frame meets the vblank after its drawing, the vblanks it
        // drew through passing paused, not missed.
        Timeline{"AStormOfStepsWhileASlowerProgramDraws", false, {0.5, 2.4, 2.4, 2.4, 2.4, 2.4},
                 {{1.2, C::Pause}, {4.1, C::Step, 3}, {14.2, C::Resume}}, 6, 2, 8, 10},
        // Fast vblanks: the display time is the time not held at a wait.
        Timeline{"FastWithAPauseBeginningWhileDrawing", true, {0.5, 0.5, 0.5, 0.5}, {{1.2, C::Pause}, {4.0, C::Resume}},
                 4, 0, 2, 2.5},
        Timeline{"FastWithAStep", true, {0.5, 0.5}, {{0, C::Pause}, {1.0, C::Step}, {3.0, C::Resume}}, 2, 0, 1, 2}),
    [](const ::testing::TestParamInfo<Timeline> &p) { return std::string(p.param.name); });

TEST(Ledger, TheVblankAfterATimeIsTheFirstOnTheGridLaterThanIt) {
    for (int64_t k : {1, 2, 3, 59, 60, 61, 1000, 1000000}) {
        EXPECT_EQ(psp::vblank_after(psp::vblank_time(k) - nanoseconds(1)), k);
        EXPECT_EQ(psp::vblank_after(psp::vblank_time(k)), k + 1) << "a wait that begins at vblank " << k;
    }
    EXPECT_EQ(psp::vblank_after(nanoseconds(0)), 1);
}

// Paused at 0.2: the first wait, begun at 0.5, is held.
void hold_the_first_wait(VblankLedger &ledger) {
    nanoseconds drawn;
    ledger.set_paused(true, at(0.2));
    ledger.begin_wait(at(0.5), drawn);
    EXPECT_EQ(ledger.next(at(0.5)).what, VblankStep::Hold);
}

TEST(Ledger, HoldsAPausedWaitUntilAStepAndLetsExactlyOneThrough) {
    VblankLedger ledger;
    hold_the_first_wait(ledger);
    EXPECT_EQ(ledger.next(at(30)).what, VblankStep::Hold) << "time alone lifts no pause";
    EXPECT_TRUE(ledger.step());
    VblankStep step = ledger.next(at(30.5));
    ASSERT_EQ(step.what, VblankStep::Until);
    EXPECT_EQ(step.at, psp::vblank_time(31));
    EXPECT_EQ(ledger.next(step.at).vblank, 31);
    ledger.end_wait(step.at);
    nanoseconds drawn;
    ledger.begin_wait(at(31.5), drawn);
    EXPECT_EQ(ledger.next(at(31.5)).what, VblankStep::Hold) << "one wait a step";
    ledger.set_paused(false, at(40.5));
    EXPECT_EQ(ledger.next(at(40.5)).what, VblankStep::Until);
    EXPECT_FALSE(ledger.step()) << "not paused";
}

TEST(Ledger, AFrozenDisplayLetsItsWaitsThroughAtOnceAndCountsNoFrame) {
    VblankLedger ledger;
    hold_the_first_wait(ledger);
    ledger.freeze();
    EXPECT_EQ(ledger.next(at(0.6)).what, VblankStep::Meet);
    EXPECT_EQ(ledger.pacing(at(0.6)).frames, 0);
}

TEST(Ledger, TimesEachFrameFromTheLastWaitsReturn) {
    VblankLedger ledger(true);
    nanoseconds drawn;
    EXPECT_EQ(ledger.begin_wait(at(3), drawn), 1);
    EXPECT_EQ(drawn, nanoseconds{}) << "the first frame has no start";
    ledger.next(at(3));
    ledger.end_wait(at(4));
    EXPECT_EQ(ledger.begin_wait(at(6.5), drawn), 2);
    EXPECT_EQ(drawn, at(6.5) - at(4));
}

}  // namespace
