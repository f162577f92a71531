// Recording (PSP_RECORD): every image the display latches goes to a video
// file, encoded on a thread of its own so that the display's pacing never
// waits for the encoder.
#pragma once

#include <cstdint>
#include <string>

namespace psp {

// Creates the file's temporary twin beside it, opens the encoder on it and
// starts the encoder thread; the file itself is replaced only when the
// recording is finished. With keep_every_image (fast vblanks) the display
// waits for room in the queue; otherwise an image that finds the queue full
// is dropped and counted. False, with the line to print and the exit status
// set, when the file cannot be written or this build cannot record (2) or
// memory ran out (1).
bool record_open(const std::string &path, bool keep_every_image, std::string &error, int &status);

// Called by the display. record_make_room, outside the display's lock,
// waits until the queue has room when every image is kept; record_image
// queues one 480 x 272 RGB image latched at vblank k, and never waits.
void record_make_room();
void record_image(const uint8_t *rgb, int64_t vblank);

// For a start that fails after record_open: stops the encoder and removes
// the temporary file, so that a failed start leaves no file behind.
void record_discard();

// Removes the temporary file; for an end at once, safe from any thread.
void record_abandon();

// At exit: encodes what is queued (a black image when none came), writes
// the trailer, closes the file and renames it into place. Prints a line and
// returns false when the recording failed, leaving no file and the one it
// would replace as it was; prints a line when images were dropped. True when
// nothing is recorded.
bool record_finish();

}  // namespace psp
