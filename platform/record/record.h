// Recording (PSP_RECORD): every image the display latches goes to a video
// file, encoded on a thread of its own so that the display's pacing never
// waits for the encoder. The recorder listens to the display; it and
// FFmpeg's libraries are the module gradientdemo-record.so, loaded only when
// a recording is asked for.
#pragma once

#include <string>

namespace psp {

// What the module exports, as kRecordSymbol.
struct RecordCode {
    // Creates the file, starts the encoder thread and listens to the display.
    // With keep_every_image (fast vblanks) the display waits for room in the
    // queue; otherwise an image that finds the queue full is dropped and
    // counted. False, with why set, when the file cannot be written.
    bool (*open)(const std::string &path, bool keep_every_image, std::string &why);
    // For a start that fails after open: stops the encoder and removes the
    // file it created, so that a failed start leaves none behind.
    void (*discard)();
    // At exit: encodes what is queued, writes the trailer and closes the
    // file. Prints a line and returns false when the recording failed;
    // prints a line when images were dropped.
    bool (*finish)();
};
constexpr const char *kRecordSymbol = "gd_record_code";

// In the program. Loads the module and opens the recording. False, with
// error set to the one line the program stops with (status 2), when the
// module does not load or the file cannot be written.
bool record_open(const std::string &path, bool keep_every_image, std::string &error);
void record_discard();
// True when nothing is recorded.
bool record_finish();

}  // namespace psp
