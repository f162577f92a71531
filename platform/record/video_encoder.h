// A video file of the LCD's images, written with FFmpeg's libraries. The
// file's extension picks the container and codec: .mkv FFV1 (lossless),
// .mp4 H.264 (libx264, 4:2:0, index first), .gif a palette made for the clip.
// Each image may be enlarged by a whole scale, every pixel a square of
// scale x scale, before it is encoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace psp {

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    // Adds one 480 x 272 RGB image shown from `pts` on, in vblanks from the
    // first. False, with why set, when encoding or writing fails.
    virtual bool add(const uint8_t *rgb, int64_t pts, std::string &why) = 0;
    // Encodes what is left and writes the trailer.
    virtual bool finish(std::string &why) = 0;
    // The frames that finish has yet to encode: those a GIF keeps until the
    // end.
    virtual long unfinished() const { return 0; }
    // Once finished: the frames in the file, and how long they play.
    virtual long frames() const = 0;
    virtual double seconds() const = 0;
};

// Writes file (the temporary name of the recording called name, whose
// extension picks the format), its images scale times the LCD's size
// (1 to 4): creates it, writes its header and opens the
// encoder. Null, with why set, when the file cannot be written or the
// encoder cannot be opened; out_of_memory when memory ran out.
std::unique_ptr<VideoEncoder> open_video_encoder(const std::string &name, const std::string &file, int scale,
                                                 std::string &why, bool &out_of_memory);

}  // namespace psp
