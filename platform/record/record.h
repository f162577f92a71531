// Recording (PSP_RECORD): every image the display latches goes to a video
// file, encoded on a thread of its own so that the display's pacing never
// waits for the encoder. The recorder listens to the display; it and
// FFmpeg's libraries are the module gradientdemo-record.so, loaded only when
// a recording is asked for.
#pragma once

#include <cstdint>
#include <string>

namespace psp {

// What the module exports, as kRecordSymbol.
struct RecordCode {
    // The build the module was made by (GD_BUILD_ID, modules.h): the
    // program loads only its own build's.
    uint64_t build;
    // Creates the file's temporary twin beside it, opens the encoder on it,
    // starts the encoder thread and listens to the display; the file itself
    // is replaced only when the recording is finished. Its images are scale
    // times the LCD's size (PSP_RECORD_SCALE). With keep_every_image
    // (fast vblanks) the display waits for room in the queue; otherwise an
    // image that finds the queue full is dropped and counted. False, with
    // why set, when the file cannot be written, or with out_of_memory set
    // when memory ran out.
    bool (*open)(const std::string &path, int scale, bool keep_every_image, std::string &why, bool &out_of_memory);
    // For a start that fails after open: stops the encoder and removes the
    // temporary file, so that a failed start leaves no file behind.
    void (*discard)();
    // Removes the temporary file; for an end at once, async-signal-safe.
    void (*abandon)();
    // At exit: encodes what is queued (a black image when none came), writes
    // the trailer, closes the file and renames it into place, and says where
    // it went, with its frames and length; a line first when much is left to
    // encode (a GIF's frames). Prints a line and returns false when the
    // recording failed, leaving no file and the one it would replace as it
    // was; prints a line when images were dropped.
    bool (*finish)();
};
constexpr const char *kRecordSymbol = "gd_record_code";

// In the program. Loads the module and opens the recording. False, with
// error set to the one line the program stops with and status to its exit
// status: 2 when the module is missing or refused or the file cannot be
// written, 1 when the system could not load the module or memory ran out.
bool record_open(const std::string &path, int scale, bool keep_every_image, std::string &error, int &status);
// The recording's discard, abandon and finish (above), when one was opened.
void record_discard();
void record_abandon();  // async-signal-safe
// At exit: false when the recording failed; true when it was written, or
// when nothing was recorded.
bool record_finish();

}  // namespace psp
