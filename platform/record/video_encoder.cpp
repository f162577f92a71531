#include "platform/record/video_encoder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

#include "platform/model/display.h"

namespace psp {

namespace {

// One frame per vblank: 60000/1001 frames a second.
constexpr AVRational kVblankTime = {1001, 60000};
// GIF delays are whole hundredths of a second, and players (browsers,
// FFmpeg) show a delay under 2/100 s as 1/10 s: a GIF runs at 50 frames a
// second.
constexpr AVRational kGifFrameTime = {1, 50};
constexpr size_t kImageBytes = (size_t)kLcdWidth * kLcdHeight * 3;

struct Format {
    const char *extension;
    const char *muxer;
    const char *codec;
    AVPixelFormat pixels;     // what the encoder takes
    AVRational frame_time;
    const char *codec_options;
    const char *enlarged_options;  // added for images enlarged (scale > 1)
    const char *muxer_options;
};

// Each encoder runs on the recording's one thread and leaves the other cores
// to the program; a fixed thread count also keeps x264's output the same
// bytes on every machine (FFV1's slice threads, besides, sync in ways
// ThreadSanitizer cannot see). On this noise-like picture x264's veryfast
// preset matches medium's quality at CRF 18, in a smaller file, for 40 % of
// the time: about 4 ms an image, FFV1 about 9 ms. Enlarged, the picture is
// squares of one colour, which the superfast preset codes in a file as small
// as veryfast's, 0.3 dB below it, for two thirds of the time: about 8 ms an
// image at twice the size, where veryfast took 12, too near a vblank's 16.7
// for a loaded machine.
const Format kFormats[] = {
    {".mkv", "matroska", "ffv1", AV_PIX_FMT_0RGB32, kVblankTime, "level=3:slices=4:slicecrc=1:threads=1", "",
     ""},
    {".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, kVblankTime, "preset=veryfast:crf=18:profile=high:threads=1",
     "preset=superfast", "movflags=+faststart"},
    {".gif", "gif", "gif", AV_PIX_FMT_PAL8, kGifFrameTime, "", "", ""},
};

const Format *format_of(const std::string &path) {
    for (const Format &f : kFormats) {
        size_t n = strlen(f.extension);
        if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, f.extension) == 0)
            return &f;
    }
    return nullptr;
}

std::string av_error(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

constexpr char kOutOfMemory[] = "out of memory";

// Memory running out is told as such, whatever ran out of it.
bool failed(int err, const char *what, std::string &why) {
    if (err >= 0)
        return false;
    why = err == AVERROR(ENOMEM) ? kOutOfMemory : std::string(what) + ": " + av_error(err);
    return true;
}

// libx264 fails with "an error in an external library" whatever went wrong;
// with these settings, all valid, and frames of the size it was opened for,
// what can go wrong is an allocation.
int x264_error(int err, bool x264) { return x264 && err == AVERROR_EXTERNAL ? AVERROR(ENOMEM) : err; }

struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

FramePtr new_frame(AVPixelFormat format, int width, int height, std::string &why) {
    FramePtr f(av_frame_alloc());
    if (!f) {
        why = kOutOfMemory;
        return nullptr;
    }
    f->format = format;
    f->width = width;
    f->height = height;
    if (failed(av_frame_get_buffer(f.get(), 0), "cannot allocate a frame", why))
        return nullptr;
    return f;
}

// The container and its one video stream, with the stream's encoder.
class Muxer {
public:
    ~Muxer() {
        avcodec_free_context(&codec_);
        av_packet_free(&packet_);
        if (format_ && format_->pb)
            avio_closep(&format_->pb);
        avformat_free_context(format_);
    }

    bool open(const std::string &path, const Format &f, int width, int height, std::string &why) {
        frame_time_ = f.frame_time;
        // The path is a file's, never a URL: FFmpeg's file protocol alone
        // opens it, here and as the MP4 muxer reads it back (faststart),
        // so that a folder named "pipe:" or "tcp:" is a folder.
        const std::string url = "file:" + path;
        if (failed(avformat_alloc_output_context2(&format_, nullptr, f.muxer, url.c_str()), "no muxer", why))
            return false;
        format_->protocol_whitelist = av_strdup("file");
        if (!format_->protocol_whitelist) {
            why = kOutOfMemory;
            return false;
        }
        // No version strings, dates or random identifiers in the file.
        format_->flags |= AVFMT_FLAG_BITEXACT;
        const AVCodec *codec = avcodec_find_encoder_by_name(f.codec);
        if (!codec) {
            why = std::string("this FFmpeg has no ") + f.codec + " encoder";
            return false;
        }
        stream_ = avformat_new_stream(format_, nullptr);
        codec_ = avcodec_alloc_context3(codec);
        packet_ = av_packet_alloc();
        if (!stream_ || !codec_ || !packet_) {
            why = kOutOfMemory;
            return false;
        }
        codec_->width = width;
        codec_->height = height;
        codec_->time_base = f.frame_time;
        codec_->framerate = av_inv_q(f.frame_time);
        codec_->pix_fmt = f.pixels;
        codec_->sample_aspect_ratio = {1, 1};
        codec_->flags |= AV_CODEC_FLAG_BITEXACT;
        if (f.pixels == AV_PIX_FMT_YUV420P) {
            // BT.601, limited range: what swscale's conversion produces.
            codec_->colorspace = AVCOL_SPC_SMPTE170M;
            codec_->color_range = AVCOL_RANGE_MPEG;
        }
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *options = nullptr;
        av_dict_parse_string(&options, f.codec_options, "=", ":", 0);
        if (width > kLcdWidth)
            av_dict_parse_string(&options, f.enlarged_options, "=", ":", 0);
        x264_ = strcmp(f.codec, "libx264") == 0;
        int err = x264_error(avcodec_open2(codec_, codec, &options), x264_);
        av_dict_free(&options);
        if (failed(err, "cannot open the encoder", why))
            return false;
        if (failed(avcodec_parameters_from_context(stream_->codecpar, codec_), "encoder parameters", why))
            return false;
        stream_->time_base = f.frame_time;
        stream_->avg_frame_rate = av_inv_q(f.frame_time);

        AVDictionary *io = nullptr;
        av_dict_set(&io, "protocol_whitelist", "file", 0);
        err = avio_open2(&format_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &io);
        av_dict_free(&io);
        if (failed(err, "cannot create the file", why))
            return false;
        av_dict_parse_string(&options, f.muxer_options, "=", ":", 0);
        err = avformat_write_header(format_, &options);
        av_dict_free(&options);
        if (failed(err, "cannot write the header", why))
            return false;
        // The header reaches the file now, so a file that takes no bytes
        // (a full disk, /dev/full) is found at start.
        avio_flush(format_->pb);
        return !failed(format_->pb->error, "cannot write the file", why);
    }

    // Encodes one frame, or drains the encoder when frame is null.
    bool encode(AVFrame *frame, std::string &why) {
        if (failed(x264_error(avcodec_send_frame(codec_, frame), x264_), "cannot encode", why))
            return false;
        if (frame) {
            frames_++;
            end_ = frame->pts + 1;
        }
        for (;;) {
            int err = x264_error(avcodec_receive_packet(codec_, packet_), x264_);
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
                return true;
            if (failed(err, "cannot encode", why))
                return false;
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            if (failed(av_interleaved_write_frame(format_, packet_), "cannot write the file", why))
                return false;
        }
    }

    bool finish(std::string &why) {
        if (!encode(nullptr, why))
            return false;
        if (failed(av_write_trailer(format_), "cannot write the trailer", why))
            return false;
        if (failed(avio_closep(&format_->pb), "cannot close the file", why))
            return false;
        return true;
    }

    // The frames encoded, and the time from the first one's start to the
    // last one's end.
    long frames() const { return frames_; }
    double seconds() const { return (double)end_ * frame_time_.num / frame_time_.den; }

private:
    AVFormatContext *format_ = nullptr;
    AVStream *stream_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    AVPacket *packet_ = nullptr;
    bool x264_ = false;
    AVRational frame_time_{1, 1};
    long frames_ = 0;
    int64_t end_ = 0;
};

// The LCD's RGB image with each pixel made a square of scale x scale.
void enlarge(const uint8_t *rgb, int scale, std::vector<uint8_t> &out) {
    size_t row = (size_t)kLcdWidth * scale * 3;
    out.resize(row * kLcdHeight * scale);
    uint8_t *d = out.data();
    for (int y = 0; y < kLcdHeight; y++) {
        const uint8_t *s = rgb + (size_t)y * kLcdWidth * 3;
        uint8_t *first = d;
        for (int x = 0; x < kLcdWidth; x++, s += 3)
            for (int i = 0; i < scale; i++, d += 3)
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
        for (int i = 1; i < scale; i++, d += row)
            memcpy(d, first, row);
    }
}

// FFV1 and H.264: each image is converted and encoded as it comes.
class DirectEncoder : public VideoEncoder {
public:
    ~DirectEncoder() override { sws_freeContext(scaler_); }

    bool open(const std::string &path, const Format &f, int scale, std::string &why) {
        pixels_ = f.pixels;
        scale_ = scale;
        width_ = kLcdWidth * scale, height_ = kLcdHeight * scale;
        // 4:2:0 keeps one colour for each 2 x 2 pixels. Of enlarged images
        // it takes the mean (SWS_AREA): at an even scale, that is exactly
        // the colour of the LCD's pixel there, where bicubic would mix in its
        // neighbours'.
        int filter = scale > 1 ? SWS_AREA : SWS_BICUBIC;
        scaler_ = sws_getContext(width_, height_, AV_PIX_FMT_RGB24, width_, height_, f.pixels,
                                 filter | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        // Its settings are fixed and valid: only an allocation can fail.
        if (!scaler_) {
            why = kOutOfMemory;
            return false;
        }
        return muxer_.open(path, f, width_, height_, why);
    }

    bool add(const uint8_t *rgb, int64_t pts, std::string &why) override {
        FramePtr frame = new_frame(pixels_, width_, height_, why);
        if (!frame)
            return false;
        if (scale_ > 1) {
            enlarge(rgb, scale_, large_);
            rgb = large_.data();
        }
        const uint8_t *src[1] = {rgb};
        const int stride[1] = {width_ * 3};
        sws_scale(scaler_, src, stride, 0, height_, frame->data, frame->linesize);
        frame->pts = pts;
        return muxer_.encode(frame.get(), why);
    }

    bool finish(std::string &why) override { return muxer_.finish(why); }
    long frames() const override { return muxer_.frames(); }
    double seconds() const override { return muxer_.seconds(); }

private:
    Muxer muxer_;
    SwsContext *scaler_ = nullptr;
    AVPixelFormat pixels_ = AV_PIX_FMT_NONE;
    int scale_ = 1, width_ = kLcdWidth, height_ = kLcdHeight;
    std::vector<uint8_t> large_;  // the image enlarged
};

// A filter graph described in FFmpeg's filter syntax, with named buffer
// sources and one sink "out".
class Graph {
public:
    ~Graph() { avfilter_graph_free(&graph_); }

    bool open(const char *description, std::string &why) {
        graph_ = avfilter_graph_alloc();
        if (!graph_) {
            why = kOutOfMemory;
            return false;
        }
        // The filters run on the thread that feeds them.
        graph_->nb_threads = 1;
        AVFilterInOut *inputs = nullptr, *outputs = nullptr;
        int err = avfilter_graph_parse2(graph_, description, &inputs, &outputs);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (failed(err, "cannot make the palette filters", why) ||
            failed(avfilter_graph_config(graph_, nullptr), "cannot make the palette filters", why))
            return false;
        sink_ = avfilter_graph_get_filter(graph_, "buffersink@out");
        return true;
    }

    AVFilterContext *source(const char *name) { return avfilter_graph_get_filter(graph_, name); }

    // Feeds one frame (null: the end of that input) and runs the filters.
    static bool push(AVFilterContext *source, AVFrame *frame, std::string &why) {
        return !failed(av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_PUSH), "palette filters", why);
    }

    // The next output frame: 1 with frame set, 0 when none is ready or at the end.
    int pull(AVFrame *frame, std::string &why) {
        int err = av_buffersink_get_frame(sink_, frame);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return 0;
        return failed(err, "palette filters", why) ? -1 : 1;
    }

private:
    AVFilterGraph *graph_ = nullptr;
    AVFilterContext *sink_ = nullptr;
};

// GIF: one palette for the whole clip. While recording, each image goes to
// palettegen, which counts its colours, and to a spool file beside the GIF;
// at the end the spooled images are mapped onto the palette (paletteuse)
// and encoded.
class GifEncoder : public VideoEncoder {
public:
    ~GifEncoder() override {
        if (spool_)
            fclose(spool_);
    }

    bool open(const std::string &path, const Format &f, int scale, std::string &why) {
        scale_ = scale;
        if (!muxer_.open(path, f, kLcdWidth * scale, kLcdHeight * scale, why))
            return false;
        if (!open_spool(path, why))
            return false;
        // The colours are counted on the LCD's own images: enlarged, they
        // hold the same colours in the same proportions.
        char graph[256];
        snprintf(graph, sizeof graph,
                 "buffer@in=video_size=%dx%d:pix_fmt=bgra:time_base=%d/%d,palettegen,buffersink@out", kLcdWidth,
                 kLcdHeight, kGifFrameTime.num, kGifFrameTime.den);
        return counting_.open(graph, why);
    }

    // Each image takes the GIF frame nearest its start; of two images that
    // meet in one frame, the later one is kept.
    bool add(const uint8_t *rgb, int64_t pts, std::string &why) override {
        int64_t frame = av_rescale_q(pts, kVblankTime, kGifFrameTime);
        if (!held_.empty() && frame != held_frame_ && !keep(why))
            return false;
        held_.assign(rgb, rgb + kImageBytes);
        held_frame_ = frame;
        return true;
    }

    bool finish(std::string &why) override {
        if (!held_.empty() && !keep(why))
            return false;
        FramePtr palette(av_frame_alloc());
        if (!Graph::push(counting_.source("buffer@in"), nullptr, why) || counting_.pull(palette.get(), why) != 1) {
            if (why.empty())
                why = "no palette";
            return false;
        }
        char description[512];
        snprintf(description, sizeof description,
                 "buffer@in=video_size=%dx%d:pix_fmt=bgra:time_base=%d/%d[in];"
                 "buffer@palette=video_size=%dx%d:pix_fmt=bgra:time_base=%d/%d[palette];"
                 "[in][palette]paletteuse,buffersink@out",
                 kLcdWidth, kLcdHeight, kGifFrameTime.num, kGifFrameTime.den, palette->width, palette->height,
                 kGifFrameTime.num, kGifFrameTime.den);
        Graph mapping;
        if (!mapping.open(description, why))
            return false;
        palette->pts = 0;
        if (!Graph::push(mapping.source("buffer@palette"), palette.get(), why) ||
            !Graph::push(mapping.source("buffer@palette"), nullptr, why))
            return false;

        if (fflush(spool_) != 0 || fseek(spool_, 0, SEEK_SET) != 0) {
            why = std::string("cannot read the spool file: ") + strerror(errno);
            return false;
        }
        std::vector<uint8_t> rgb(kImageBytes);
        AVFilterContext *in = mapping.source("buffer@in");
        for (;;) {
            int64_t pts = 0;
            if (fread(&pts, sizeof pts, 1, spool_) != 1)
                break;
            if (fread(rgb.data(), kImageBytes, 1, spool_) != 1) {
                why = "the spool file is cut short";
                return false;
            }
            FramePtr frame = bgra_frame(rgb.data(), pts, kGifFrameTime, why);
            if (!frame || !Graph::push(in, frame.get(), why) || !encode_mapped(mapping, why))
                return false;
        }
        if (ferror(spool_)) {
            why = std::string("cannot read the spool file: ") + strerror(errno);
            return false;
        }
        return Graph::push(in, nullptr, why) && encode_mapped(mapping, why) && muxer_.finish(why);
    }

private:
    // Spools the held image and counts its colours.
    bool keep(std::string &why) {
        if (fwrite(&held_frame_, sizeof held_frame_, 1, spool_) != 1 || fwrite(held_.data(), kImageBytes, 1, spool_) != 1) {
            why = std::string("cannot write the spool file: ") + strerror(errno);
            return false;
        }
        spooled_++;
        FramePtr frame = bgra_frame(held_.data(), held_frame_, kGifFrameTime, why);
        return frame && Graph::push(counting_.source("buffer@in"), frame.get(), why);
    }

    // An unnamed file in the GIF's folder, gone when closed.
    bool open_spool(const std::string &path, std::string &why) {
        size_t slash = path.rfind('/');
        std::string name = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                           ".gradientdemo-spool-XXXXXX";
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            why = std::string("cannot create a spool file beside it: ") + strerror(errno);
            return false;
        }
        unlink(name.c_str());
        spool_ = fdopen(fd, "w+b");
        if (!spool_) {
            close(fd);
            why = std::string("cannot open the spool file: ") + strerror(errno);
            return false;
        }
        return true;
    }

    // The image as the palette filters take it.
    static FramePtr bgra_frame(const uint8_t *rgb, int64_t pts, AVRational time_base, std::string &why) {
        FramePtr frame = new_frame(AV_PIX_FMT_BGRA, kLcdWidth, kLcdHeight, why);
        if (!frame)
            return nullptr;
        for (int y = 0; y < kLcdHeight; y++) {
            const uint8_t *s = rgb + (size_t)y * kLcdWidth * 3;
            uint8_t *d = frame->data[0] + (size_t)y * frame->linesize[0];
            for (int x = 0; x < kLcdWidth; x++, s += 3, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = 255;
            }
        }
        frame->pts = pts;
        frame->time_base = time_base;
        return frame;
    }

    bool encode_mapped(Graph &mapping, std::string &why) {
        for (;;) {
            FramePtr out(av_frame_alloc());
            int got = mapping.pull(out.get(), why);
            if (got <= 0)
                return got == 0;
            if (scale_ > 1 && !(out = enlarged(out.get(), why)))
                return false;
            if (!muxer_.encode(out.get(), why))
                return false;
        }
    }

    // A mapped frame with each pixel made a square of scale x scale: the
    // dither stays one pattern of the LCD's pixels.
    FramePtr enlarged(const AVFrame *small, std::string &why) const {
        FramePtr large = new_frame(AV_PIX_FMT_PAL8, kLcdWidth * scale_, kLcdHeight * scale_, why);
        if (!large || failed(av_frame_copy_props(large.get(), small), "palette filters", why))
            return nullptr;
        memcpy(large->data[1], small->data[1], AVPALETTE_SIZE);
        for (int y = 0; y < kLcdHeight * scale_; y++) {
            const uint8_t *s = small->data[0] + (size_t)(y / scale_) * small->linesize[0];
            uint8_t *d = large->data[0] + (size_t)y * large->linesize[0];
            for (int x = 0; x < kLcdWidth; x++, d += scale_)
                memset(d, s[x], scale_);
        }
        return large;
    }

    long unfinished() const override { return spooled_ + (held_.empty() ? 0 : 1); }
    long frames() const override { return muxer_.frames(); }
    double seconds() const override { return muxer_.seconds(); }

    Muxer muxer_;
    Graph counting_;
    FILE *spool_ = nullptr;
    long spooled_ = 0;
    std::vector<uint8_t> held_;  // the latest image, not yet spooled
    int64_t held_frame_ = 0;
    int scale_ = 1;
};

template <class T>
std::unique_ptr<VideoEncoder> open_as(const std::string &path, const Format &f, int scale, std::string &why) {
    auto encoder = std::make_unique<T>();
    if (!encoder->open(path, f, scale, why))
        return nullptr;
    return encoder;
}

}  // namespace

std::unique_ptr<VideoEncoder> open_video_encoder(const std::string &name, const std::string &file, int scale,
                                                 std::string &why, bool &out_of_memory) {
    // Failures come back as results, told in the program's own one line.
    av_log_set_level(AV_LOG_QUIET);
    out_of_memory = false;
    const Format *f = format_of(name);
    if (!f) {
        why = "the file name must end in .mkv, .mp4 or .gif";
        return nullptr;
    }
    auto encoder = f->pixels == AV_PIX_FMT_PAL8 ? open_as<GifEncoder>(file, *f, scale, why)
                                                : open_as<DirectEncoder>(file, *f, scale, why);
    out_of_memory = !encoder && why == kOutOfMemory;
    return encoder;
}

}  // namespace psp
