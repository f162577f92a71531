// Recording (PSP_RECORD): every image the display latches goes to a video
// file, encoded on a thread of its own so that the display's pacing never
// waits for the encoder.
#pragma once

#include <cstdint>
#include <string>

namespace psp {

// Creates the file and starts the encoder thread. With keep_every_image
// (fast vblanks) the display waits for room in the queue; otherwise an image
// that finds the queue full is dropped and counted. False when the file
// cannot be written or this build cannot record, with why set to what
// PSP_RECORD must be.
bool record_open(const std::string &path, bool keep_every_image, std::string &why);

// Called by the display. record_make_room, outside the display's lock,
// waits until the queue has room when every image is kept; record_image
// queues one 480 x 272 RGB image latched at vblank k, and never waits.
void record_make_room();
void record_image(const uint8_t *rgb, int64_t vblank);

// For a start that fails after record_open: stops the encoder and removes
// the file it created, so that a failed start leaves none behind.
void record_discard();

// At exit: encodes what is queued, writes the trailer and closes the file.
// Prints a line and returns false when the recording failed; prints a line
// when images were dropped. True when nothing is recorded.
bool record_finish();

}  // namespace psp
