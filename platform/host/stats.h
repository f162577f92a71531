// PSP_STATS: the frames shown, their pace and the frame-time figures, as a
// listener of the display, and the one line that tells them at exit.
#pragma once

#include <deque>
#include <string>

#include "platform/model/display.h"

namespace psp {

// The display's pacing, and the frame times.
struct Stats : DisplayPacing {
    // Frame time: from one wait's return to the next wait, measured from the
    // second frame on.
    long timed = 0;
    double median_ms = 0;
    double p99_ms = 0;
    double max_ms = 0;
};

// The frames per second that the window's title and the terminal's status
// line show as the program runs: the stats line's measure, images shown per
// second of display time not paused, over the last whole second of frames.
class FrameRate {
public:
    // The display's pacing, looked at as the caller sees images latched: as
    // often as it likes, at least once a second. Frame steps count, as the
    // stats line counts them.
    void look(const DisplayPacing &p);
    // "59.94 fps" over the frames of the last whole second of display time
    // up to the last frame completed, the same until another completes;
    // "" until a whole second of frames has been seen.
    const std::string &figure() const { return figure_; }

private:
    struct Seen {
        long frames;
        double seconds;
    };
    // Oldest first: the newest that is a whole second older than the last,
    // then every one after it.
    std::deque<Seen> seen_;
    std::string figure_;
};

// Starts timing the frames: listens to the display. At start, before the
// program's main thread runs.
void stats_listen();
// The figures up to now.
Stats stats_now();
// The stats line, without the program's name.
std::string stats_line(const Stats &st);

}  // namespace psp
