// A video file of the LCD's images, written with FFmpeg's libraries. The
// file's extension picks the container and codec: .mkv FFV1 (lossless),
// .mp4 H.264 (libx264, 4:2:0, index first), .gif a palette made for the clip.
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
};

// Writes file (the temporary name of the recording called name, whose
// extension picks the format): creates it, writes its header and opens the
// encoder. Null, with why set, when the file cannot be written or the
// encoder cannot be opened; out_of_memory when memory ran out.
std::unique_ptr<VideoEncoder> open_video_encoder(const std::string &name, const std::string &file, std::string &why,
                                                 bool &out_of_memory);

}  // namespace psp
