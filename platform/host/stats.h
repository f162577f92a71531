// PSP_STATS: the frames shown, their pace and the frame-time figures, as a
// listener of the display, and the one line that tells them at exit.
#pragma once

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
// line show as the program runs: the stats line's figure, images shown per
// second of display time not paused, over the time since the last reading.
class FrameRate {
public:
    FrameRate();
    // Once a second or so: "59.94 fps" since the last reading, or "" while
    // paused (frame steps are no rate). With no image shown since then, the
    // count goes on from the last reading: "0.00 fps".
    std::string read();

private:
    long frames_;
    double seconds_;
};

// Starts timing the frames: listens to the display. At start, before the
// program's main thread runs.
void stats_listen();
// The figures up to now.
Stats stats_now();
// The stats line, without the program's name.
std::string stats_line(const Stats &st);

}  // namespace psp
