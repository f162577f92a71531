// The console's LCD: 480 x 272 pixels at 59.94 Hz, scanning out a frame
// buffer in video memory. At each vertical blank the display latches the
// image it shows; the host backends present that image.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/settings.h"

namespace psp {

constexpr int kLcdWidth = 480;
constexpr int kLcdHeight = 272;
// One vertical blank every 1001/60000 s (9 MHz / (525 x 286)).
constexpr std::chrono::nanoseconds vblank_time(int64_t k) {
    return std::chrono::nanoseconds(k * 1001000000LL / 60);
}

// Starts the vblank clock with the program's pacing settings.
void display_start(const Settings &s);

// Image latched at the last vblank, as 8-bit RGB rows. Returns its serial,
// which grows by one at each latch (0: nothing latched yet).
uint64_t display_copy_latched(std::vector<uint8_t> &rgb);
// The serial of the image latched last, without copying it.
uint64_t display_latched_serial();

// Holds the program's main thread in its vblank wait while paused.
void display_set_paused(bool paused);
bool display_paused();
// While paused, lets the main thread through one more vblank wait, so one
// frame is drawn and shown. False when not paused.
bool display_step();

// Stops latching: the exit request has been raised.
void display_freeze();

// Pacing figures since display_start.
struct DisplayStats {
    long frames = 0;        // frames completed: vblank waits that ended at a vblank
    long missed = 0;        // vblanks that passed while a frame overran
    double seconds = 0;     // from the start to the last completed frame's vblank, less paused time
    double paused_seconds = 0;  // the main thread held by the pause, up to now
    // Frame time: from one wait's return to the next wait, measured from the
    // second frame on.
    long timed = 0;
    double median_ms = 0;
    double p99_ms = 0;
    double max_ms = 0;
};
DisplayStats display_stats();
// The stats line, without the program's name.
std::string stats_line(const DisplayStats &st);

// At exit: writes the screenshot and the stats line. False when the
// screenshot could not be written.
bool display_finish();

// Converts one row of frame-buffer pixels in a console pixel format to RGB.
void convert_row(const uint8_t *src, int format, int width, uint8_t *rgb);

}  // namespace psp
