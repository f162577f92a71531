// video_psnr VIDEO PICTURE.png: the PSNR, in dB, of the video's last frame
// against the picture, enlarged to the frame's size as the recording
// enlarges it (each pixel a square). For the README's figures.
#include <cstdio>

#include "tests/support/png.h"
#include "tests/support/video.h"

using namespace testing_support;

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: video_psnr VIDEO PICTURE.png\n");
        return 2;
    }
    Video v;
    std::string why;
    Png picture;
    if (!read_video(argv[1], v, why) || v.rgb.empty()) {
        fprintf(stderr, "video_psnr: %s\n", why.empty() ? "no frames" : why.c_str());
        return 1;
    }
    int scale = 0;
    if (read_png(argv[2], picture) && picture.channels == 3 && picture.width > 0)
        scale = v.width / picture.width;
    if (scale < 1 || picture.width * scale != v.width || picture.height * scale != v.height) {
        fprintf(stderr, "video_psnr: %s is not an RGB picture a whole scale of the video's\n", argv[2]);
        return 1;
    }
    printf("%.2f\n", psnr(enlarge(picture.pixels, picture.width, picture.height, scale), v.rgb.back()));
    return 0;
}
