// The recorder, in the module gradientdemo-record.so: a listener of the
// display that queues each latched image for the encoder's thread, and writes
// the file whole at the end.
#include "platform/record/record.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/host/output.h"
#include "platform/host/whole_file.h"
#include "platform/model/display.h"
#include "platform/record/video_encoder.h"
#include "gd_build_id.h"

namespace psp {

namespace {

// Half a second of images at 59.94 Hz: room for the encoder's hiccups.
constexpr size_t kQueueImages = 30;
constexpr int kEncoderNice = 10;
constexpr size_t kImageBytes = (size_t)kLcdWidth * kLcdHeight * 3;

struct Image {
    std::vector<uint8_t> rgb;
    int64_t pts;
};

struct Recorder {
    std::string path;    // as PSP_RECORD gives it
    std::string target;  // the file it replaces: a link's target
    std::string tmp;     // what is written, renamed to target at the end
    bool keep_every_image = false;
    std::unique_ptr<VideoEncoder> encoder;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Image> queue;
    std::vector<std::vector<uint8_t>> spare;  // buffers of encoded images, for reuse
    bool closing = false;
    int64_t first_vblank = -1;
    long latched = 0;
    long dropped = 0;
    bool failed = false;
    std::string why;
    std::thread thread;
};

// Created once at start; lives as long as the process, since the display
// may still hand it an image while the process exits.
Recorder *g_recorder = nullptr;

// The temporary file, for record_abandon.
PendingFile g_pending;

// Nothing shown yet: the LCD is black.
const uint8_t kBlack[kImageBytes] = {};

void encode_queue(Recorder &r) {
    pthread_setname_np(pthread_self(), "psp_record");
    // Below the program's threads: when they share a core, the main thread,
    // woken at its vblank, runs at once rather than after the encoder's turn.
    setpriority(PRIO_PROCESS, (id_t)gettid(), kEncoderNice);
    std::unique_lock<std::mutex> lock(r.mutex);
    for (;;) {
        r.changed.wait(lock, [&] { return r.closing || !r.queue.empty(); });
        if (r.queue.empty())
            return;
        Image image = std::move(r.queue.front());
        r.queue.pop_front();
        r.changed.notify_all();
        bool ok = !r.failed;
        lock.unlock();
        std::string why;
        if (ok)
            ok = r.encoder->add(image.rgb.data(), image.pts, why);
        lock.lock();
        if (!ok && !r.failed) {
            r.failed = true;
            r.why = why;
        }
        r.spare.push_back(std::move(image.rgb));
    }
}

void make_room();
void take_image(const uint8_t *rgb, int64_t vblank);

// Hears the display: makes room before each wait, when every image is kept,
// and queues each latched image.
class Listener : public DisplayListener {
public:
    void frame_drawn(long, std::chrono::nanoseconds) override { make_room(); }
    void latched(const uint8_t *rgb, int64_t k) override { take_image(rgb, k); }
};

bool open_recording(const std::string &path, int scale, bool keep_every_image, std::string &why,
                    bool &out_of_memory) {
    out_of_memory = false;
    auto r = std::make_unique<Recorder>();
    r->path = path;
    r->target = write_target(path);
    r->keep_every_image = keep_every_image;
    // The file is replaced whole at the end, but only if it could be written.
    if (access(r->target.c_str(), F_OK) == 0 && access(r->target.c_str(), W_OK) != 0) {
        why = std::string("cannot write the file: ") + strerror(errno);
        return false;
    }
    int fd = -1;
    if (int err = create_beside(r->target, r->tmp, fd)) {
        why = std::string("cannot create the file: ") + strerror(err);
        return false;
    }
    close(fd);
    g_pending.set(r->tmp);
    r->encoder = open_video_encoder(path, r->tmp, scale, why, out_of_memory);
    if (!r->encoder) {
        g_pending.clear();
        unlink(r->tmp.c_str());
        return false;
    }
    g_recorder = r.release();
    g_recorder->thread = std::thread(encode_queue, std::ref(*g_recorder));
    display_listen(new Listener);
    return true;
}

void make_room() {
    Recorder *r = g_recorder;
    if (!r || !r->keep_every_image)
        return;
    std::unique_lock<std::mutex> lock(r->mutex);
    r->changed.wait(lock, [&] { return r->closing || r->queue.size() < kQueueImages; });
}

void take_image(const uint8_t *rgb, int64_t vblank) {
    Recorder *r = g_recorder;
    if (!r)
        return;
    std::lock_guard<std::mutex> lock(r->mutex);
    if (r->closing)
        return;
    if (r->first_vblank < 0)
        r->first_vblank = vblank;
    r->latched++;
    if (r->queue.size() >= kQueueImages) {
        r->dropped++;
        return;
    }
    std::vector<uint8_t> buffer;
    if (!r->spare.empty()) {
        buffer = std::move(r->spare.back());
        r->spare.pop_back();
    }
    try {
        buffer.assign(rgb, rgb + kImageBytes);
        // Timestamps in vblanks: an image the display kept for longer (a
        // missed vblank, a pause) is shown for longer in the recording too.
        r->queue.push_back(Image{std::move(buffer), vblank - r->first_vblank});
    } catch (const std::bad_alloc &) {
        if (!r->failed) {
            r->failed = true;
            r->why = "out of memory";
        }
        return;
    }
    r->changed.notify_all();
}

// Stops taking images and lets the encoder thread end; false when another
// caller already did.
bool stop(Recorder &r) {
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.closing)
            return false;
        r.closing = true;
        r.changed.notify_all();
    }
    r.thread.join();
    return true;
}

void discard_recording() {
    Recorder *r = g_recorder;
    if (!r || !stop(*r))
        return;
    r->encoder.reset();
    g_pending.clear();
    unlink(r->tmp.c_str());
}

// Async-signal-safe: the process ends at once.
void abandon_recording() {
    g_pending.abandon();
}

bool finish_recording() {
    Recorder *r = g_recorder;
    if (!r || !stop(*r))
        return true;
    std::string why = r->why;
    bool ok = !r->failed;
    // Quit before the display latched an image: the recording shows what
    // the display did, a black screen, rather than holding no picture.
    if (ok && r->first_vblank < 0)
        ok = r->encoder->add(kBlack, 0, why);
    std::string where = shown_path(r->path);
    // A GIF's frames are all encoded now, a second's work or more for a
    // few seconds recorded: said, so that the wait is not silent.
    if (ok && r->encoder->unfinished() > 0)
        say("finishing the recording to " + where + ": encoding its " + std::to_string(r->encoder->unfinished()) +
            " frames");
    ok = ok && r->encoder->finish(why);
    long frames = r->encoder->frames();
    double seconds = r->encoder->seconds();
    r->encoder.reset();
    if (ok) {
        if (int err = put_in_place(r->tmp, r->target, true)) {
            why = std::string("cannot put it in place: ") + strerror(err);
            ok = false;
        }
    }
    g_pending.clear();
    if (!ok) {
        unlink(r->tmp.c_str());
        say("the recording to " + where + " failed: " + why);
        return false;
    }
    char length[64];
    snprintf(length, sizeof length, "%ld frame%s, %.3f s", frames, frames == 1 ? "" : "s", seconds);
    say("wrote the recording to " + where + " (" + length + ")");
    if (r->dropped > 0)
        say("the recording to " + where + " misses " + std::to_string(r->dropped) + " of " +
            std::to_string(r->latched) + " images: the encoder could not keep up");
    return true;
}

}  // namespace

}  // namespace psp

// What the program finds as it loads the module.
extern "C" const psp::RecordCode gd_record_code = {
    GD_BUILD_ID, psp::open_recording, psp::discard_recording, psp::abandon_recording, psp::finish_recording,
};
