// The console's LCD: 480 x 272 pixels at 59.94 Hz, scanning out a frame
// buffer in video memory. At each vertical blank the display latches the
// image it shows, and announces its waits and images to its listeners (the
// host's stats and exit counter, the recording, the backend that presents
// it). Its time comes from the clock it is handed (display_clock.h), its
// arithmetic of vblanks from its ledger (vblank_ledger.h): its waits only
// wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/model/display_clock.h"
#include "platform/model/vblank_ledger.h"

namespace psp {

constexpr int kLcdWidth = 480;
constexpr int kLcdHeight = 272;

// Hears what the display does. Every call comes on the thread that waits
// for the vblank (the program's main thread).
class DisplayListener {
public:
    virtual ~DisplayListener() = default;
    // A vblank wait begins: the frame has been drawn, in drawn since the
    // previous wait returned (wait is 1 for the first wait, which has no
    // such time). Outside the display's lock: may wait.
    virtual void frame_drawn(long wait, std::chrono::nanoseconds drawn) { (void)wait, (void)drawn; }
    // The image of vblank k is latched: 480 x 272 8-bit RGB rows. Under the
    // display's lock: must neither wait nor call the display.
    virtual void latched(const uint8_t *rgb, int64_t k) { (void)rgb, (void)k; }
    // The n-th vblank wait has had its vblank. Outside the lock.
    virtual void vblank_passed(long wait) { (void)wait; }
};

// Adds a listener, for the rest of the process. At start, before the
// program's main thread runs.
void display_listen(DisplayListener *listener);

// Starts the vblanks on the clock: real ones on the 59.94 Hz grid, or fast
// ones that come as soon as the program waits. The clock lives as long as
// the process.
void display_start(bool fast_vblanks, DisplayClock &clock = steady_display_clock());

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

// The display's pacing since display_start.
DisplayPacing display_pacing();

// Converts one row of frame-buffer pixels in a console pixel format to RGB.
void convert_row(const uint8_t *src, int format, int width, uint8_t *rgb);

}  // namespace psp
