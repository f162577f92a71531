// Reads a video file back through FFmpeg's libraries, as a player would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct Video {
    std::string codec;      // decoder name: ffv1, h264, gif
    std::string pixels;     // the stream's pixel format: bgr0, yuv420p, bgra, ...
    std::string profile;    // e.g. High, for H.264
    int width = 0;
    int height = 0;
    int rate_num = 0;       // the stream's average frame rate
    int rate_den = 0;
    std::vector<double> times;                // each decoded frame's time in seconds
    std::vector<std::vector<uint8_t>> rgb;    // each decoded frame as 8-bit RGB rows
};

// Decodes every frame; false with why set when the file does not open or
// decode to the end.
bool read_video(const std::string &path, Video &out, std::string &why);

// The types of an MP4 file's top-level boxes, in file order.
std::vector<std::string> mp4_boxes(const std::string &path);

// Peak signal-to-noise ratio of b against a, in dB.
double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

// RGB rows of width x height with each pixel made a square of scale x scale.
std::vector<uint8_t> enlarge(const std::vector<uint8_t> &rgb, int width, int height, int scale);

}  // namespace testing_support
