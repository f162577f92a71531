/*
 * Decodes a video into RGB frames with their times, lists MP4 boxes, and has the picture
 * arithmetic to compare frames. read_video opens the container, then its one stream's decoder, and
 * passes each decoded frame through to_rgb. Rows come out without padding, the layout that enlarge
 * also produces, so psnr can compare the two value by value.
 */
#include "tests/support/video.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace testing_support {

namespace {

std::string av_error(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

// RGB rows of a decoded frame. Packed RGB and palettes are unpacked here
// byte by byte; YUV goes through swscale.
std::vector<uint8_t> to_rgb(const AVFrame *f) {
    std::vector<uint8_t> rgb((size_t)f->width * f->height * 3);
    uint8_t *d = rgb.data();
    auto format = (AVPixelFormat)f->format;
    // These formats hold RGB values already, so reordering bytes keeps them exact, with no
    // conversion rounding.
    if (format == AV_PIX_FMT_BGR0 || format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_PAL8) {
        for (int y = 0; y < f->height; y++) {
            // linesize can be larger than the visible row because of padding, so each row is
            // located by it and not by the width.
            const uint8_t *s = f->data[0] + (size_t)y * f->linesize[0];
            for (int x = 0; x < f->width; x++, d += 3) {
                // A palette entry is a native 32-bit ARGB word: B, G, R, A in memory.
                const uint8_t *bgr = format == AV_PIX_FMT_PAL8 ? f->data[1] + 4 * s[x] : s + 4 * x;
                d[0] = bgr[2], d[1] = bgr[1], d[2] = bgr[0];
            }
        }
        return rgb;
    }
    // Source and target have the same size; only the pixel format changes.
    SwsContext *sws = sws_getContext(f->width, f->height, format, f->width, f->height, AV_PIX_FMT_RGB24,
                                     SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    uint8_t *dst[1] = {d};
    int stride[1] = {f->width * 3};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
    sws_freeContext(sws);
    return rgb;
}

}  // namespace

// Frames are appended to out, so pass a fresh Video. After a failure it may hold the stream's
// details and the frames decoded up to then.
bool read_video(const std::string &path, Video &out, std::string &why) {
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext *format = nullptr;
    int err = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (err < 0) {
        why = "cannot open " + path + ": " + av_error(err);
        return false;
    }
    // FFmpeg's close functions take the pointer's address, so the guard holds &format and closes
    // the file on each return. The decoder's guard below is made later and so runs first.
    std::unique_ptr<AVFormatContext *, void (*)(AVFormatContext **)> close_format(&format, avformat_close_input);
    // A file with a second stream, such as sound, is refused too.
    if ((err = avformat_find_stream_info(format, nullptr)) < 0 || format->nb_streams != 1) {
        why = "no single stream in " + path;
        return false;
    }
    AVStream *st = format->streams[0];
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext *, void (*)(AVCodecContext **)> free_ctx(&ctx, avcodec_free_context);
    avcodec_parameters_to_context(ctx, st->codecpar);
    if (!codec || (err = avcodec_open2(ctx, codec, nullptr)) < 0) {
        why = "no decoder for " + path;
        return false;
    }
    out.codec = codec->name;
    const char *pixels = av_get_pix_fmt_name((AVPixelFormat)st->codecpar->format);
    out.pixels = pixels ? pixels : "";
    const char *profile = avcodec_profile_name(st->codecpar->codec_id, st->codecpar->profile);
    out.profile = profile ? profile : "";
    out.width = st->codecpar->width;
    out.height = st->codecpar->height;
    out.rate_num = st->avg_frame_rate.num;
    out.rate_den = st->avg_frame_rate.den;

    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // Takes all frames that are ready: a packet may yield none or several, as H.264 frames can be
    // stored out of display order. A timestamp of 500 with a time base of 1/1000 becomes 0.5
    // seconds.
    auto receive = [&]() {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            out.times.push_back(frame->best_effort_timestamp * av_q2d(st->time_base));
            out.rgb.push_back(to_rgb(frame));
            av_frame_unref(frame);
        }
    };
    bool ok = true;
    // Emptying the decoder after each packet leaves it ready to accept the next one.
    while ((err = av_read_frame(format, packet)) >= 0) {
        if ((err = avcodec_send_packet(ctx, packet)) < 0) {
            why = "cannot decode " + path + ": " + av_error(err);
            ok = false;
        }
        av_packet_unref(packet);
        if (!ok)
            break;
        receive();
    }
    if (ok) {
        // A null packet tells the decoder that the input is over, so it releases the frames it
        // still holds back; without it the video's last frames could be lost.
        avcodec_send_packet(ctx, nullptr);
        receive();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return ok;
}

std::vector<std::string> mp4_boxes(const std::string &path) {
    std::vector<std::string> boxes;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[16];
    while (in.read((char *)head, 8)) {
        // A box starts with a big-endian 32-bit size, which counts the header, and a four-letter
        // type. Size 24 means 16 more bytes to skip after the 8 read.
        uint64_t size = (uint64_t)head[0] << 24 | head[1] << 16 | head[2] << 8 | head[3];
        size_t header = 8;
        // Size 1 means that the real size follows the type as 64 bits, making the header 16 bytes.
        if (size == 1) {
            if (!in.read((char *)head + 8, 8))
                break;
            size = 0;
            for (int i = 8; i < 16; i++)
                size = size << 8 | head[i];
            header = 16;
        }
        boxes.emplace_back((const char *)head + 4, 4);
        // Size 0 marks a box that runs to the end of the file. It is listed, but nothing can
        // follow it; other sizes below the header's stop the walk too.
        if (size < header)
            break;
        in.seekg((std::streamoff)(size - header), std::ios::cur);
    }
    return boxes;
}

double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    // Different sizes or empty input give 0, the worst score, and identical pictures infinity. If
    // each value is off by 1, the mean square error is 1 and the result about 48.13 dB.
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++)
        sum += (double)(a[i] - b[i]) * (a[i] - b[i]);
    double mse = sum / a.size();
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<uint8_t> enlarge(const std::vector<uint8_t> &rgb, int width, int height, int scale) {
    std::vector<uint8_t> out((size_t)width * height * scale * scale * 3);
    // Integer division picks the source pixel: at scale 2, output columns 4 and 5 both take column
    // 2.
    for (int y = 0; y < height * scale; y++)
        for (int x = 0; x < width * scale; x++)
            for (int c = 0; c < 3; c++)
                out[((size_t)y * width * scale + x) * 3 + c] = rgb[((size_t)(y / scale) * width + x / scale) * 3 + c];
    return out;
}

}  // namespace testing_support
