#include "platform/model/display.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "console/psp.h"
#include "platform/model/errors.h"
#include "platform/host/output.h"
#include "platform/record/record.h"
#include "platform/host/screenshot.h"
#include "platform/host/system.h"
#include "platform/model/trace.h"
#include "platform/model/vram.h"

namespace psp {

namespace {

using Clock = std::chrono::steady_clock;

struct FrameBuf {
    uintptr_t addr = 0;   // 0: no buffer, the display shows black
    int width = 0;
    int format = 0;
};

// Frame times: a histogram of 50 us buckets below 250 ms, and every longer
// frame's time exactly. Each long entry stands for at least 250 ms of run
// time, so the list grows by at most 32 bytes a second.
constexpr double kBucketMs = 0.05;
constexpr int kBuckets = 5000;
constexpr double kLongMs = kBucketMs * kBuckets;

struct FrameTimes {
    std::array<uint32_t, kBuckets> histogram{};
    std::vector<double> long_ms;
    long count = 0;
    double min_ms = 0, max_ms = 0;

    void add(double ms) {
        if (ms < kLongMs)
            histogram[(int)(ms / kBucketMs)]++;
        else
            long_ms.push_back(ms);
        min_ms = count == 0 ? ms : std::min(min_ms, ms);
        max_ms = count == 0 ? ms : std::max(max_ms, ms);
        count++;
    }

    // The value at rank ceil(p * count): a bucket's midpoint, kept within
    // the extremes seen, or a long frame's exact time.
    double percentile(double p) const {
        if (count == 0)
            return 0.0;
        long rank = std::max(1L, (long)std::ceil(p * (double)count - 1e-9));
        long seen = 0;
        for (int i = 0; i < kBuckets; i++) {
            seen += histogram[i];
            if (seen >= rank)
                return std::clamp((i + 0.5) * kBucketMs, min_ms, max_ms);
        }
        std::vector<double> sorted = long_ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, (size_t)(rank - seen - 1))];
    }
};

struct Display {
    std::mutex mutex;
    std::condition_variable changed;
    Settings settings;
    Clock::time_point start;
    FrameBuf shown;
    FrameBuf pending;
    bool has_pending = false;
    bool paused = false;
    long steps = 0;         // vblank waits to let through while paused
    bool frozen = false;
    std::vector<uint8_t> latched = std::vector<uint8_t>(kLcdWidth * kLcdHeight * 3);
    uint64_t serial = 0;
    // Pacing and stats.
    int64_t last_vblank = -1;
    long waits = 0;
    long completed = 0;
    long missed = 0;
    Clock::time_point last_return;
    Clock::time_point last_latch;
    // Time the main thread spent held by the pause: in all, up to the last
    // completed frame, and since when it is held now.
    Clock::duration held{};
    Clock::duration held_at_latch{};
    std::optional<Clock::time_point> held_since;
    FrameTimes times;
};

// Lives as long as the process: threads may still wait on it while the
// process exits.
Display &display() {
    static Display *d = new Display;
    return *d;
}

int bytes_per_pixel(int format) { return format == 3 ? 4 : 2; }

uint8_t expand(unsigned v, int bits) { return (uint8_t)(bits == 4 ? v * 17 : (v << (8 - bits)) | (v >> (2 * bits - 8))); }

// Latches the shown frame buffer into the display's image, the image of
// vblank k, and hands it to the recording: the frame waited for is complete.
// Caller holds the lock.
void latch(Display &d, int64_t k) {
    if (d.frozen)
        return;
    d.completed++;
    d.last_latch = Clock::now();
    d.held_at_latch = d.held;
    if (d.has_pending) {
        d.shown = d.pending;
        d.has_pending = false;
    }
    if (d.shown.addr == 0) {
        std::fill(d.latched.begin(), d.latched.end(), 0);
    } else {
        size_t stride = (size_t)d.shown.width * bytes_per_pixel(d.shown.format);
        for (int y = 0; y < kLcdHeight; y++)
            convert_row((const uint8_t *)(d.shown.addr + y * stride), d.shown.format, kLcdWidth,
                        &d.latched[(size_t)y * kLcdWidth * 3]);
    }
    d.serial++;
    record_image(d.latched.data(), k);
    d.changed.notify_all();
}

std::string plural(long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void convert_row(const uint8_t *src, int format, int width, uint8_t *rgb) {
    for (int x = 0; x < width; x++, rgb += 3) {
        if (format == 3) {
            // R, G, B and a fourth byte the display ignores.
            memcpy(rgb, src + x * 4, 3);
            continue;
        }
        unsigned p = src[x * 2] | (src[x * 2 + 1] << 8);
        switch (format) {
        case 0:  // 5-6-5
            rgb[0] = expand(p & 31, 5), rgb[1] = expand((p >> 5) & 63, 6), rgb[2] = expand(p >> 11, 5);
            break;
        case 1:  // 5-5-5 and one bit of alpha
            rgb[0] = expand(p & 31, 5), rgb[1] = expand((p >> 5) & 31, 5), rgb[2] = expand((p >> 10) & 31, 5);
            break;
        default:  // 4-4-4 and four bits of alpha
            rgb[0] = expand(p & 15, 4), rgb[1] = expand((p >> 4) & 15, 4), rgb[2] = expand((p >> 8) & 15, 4);
            break;
        }
    }
}

void display_start(const Settings &s) {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.settings = s;
    d.start = Clock::now();
}

uint64_t display_copy_latched(std::vector<uint8_t> &rgb) {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    rgb = d.latched;
    return d.serial;
}

uint64_t display_latched_serial() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.serial;
}

void display_set_paused(bool paused) {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.paused = paused;
    d.steps = 0;
    d.changed.notify_all();
}

bool display_step() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.paused)
        return false;
    d.steps++;
    d.changed.notify_all();
    return true;
}

bool display_paused() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.paused;
}

void display_freeze() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.frozen = true;
    d.changed.notify_all();
}

DisplayStats display_stats() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    DisplayStats st;
    st.frames = d.completed;
    st.missed = d.missed;
    if (d.completed > 0)
        st.seconds = std::chrono::duration<double>(d.last_latch - d.start - d.held_at_latch).count();
    Clock::duration held = d.held + (d.held_since ? Clock::now() - *d.held_since : Clock::duration{});
    st.paused_seconds = std::chrono::duration<double>(held).count();
    st.timed = d.times.count;
    st.median_ms = d.times.percentile(0.5);
    st.p99_ms = d.times.percentile(0.99);
    st.max_ms = d.times.max_ms;
    return st;
}

std::string stats_line(const DisplayStats &st) {
    char buf[160];
    std::string line = plural(st.frames, "frame", "frames");
    if (st.frames > 0) {
        snprintf(buf, sizeof buf, " in %.3f s", st.seconds);
        line += buf;
    }
    if (st.paused_seconds > 0) {
        snprintf(buf, sizeof buf, " (not counting %.3f s paused)", st.paused_seconds);
        line += buf;
    }
    if (st.frames > 0 && st.seconds > 0) {
        snprintf(buf, sizeof buf, ", %.2f fps", st.frames / st.seconds);
        line += buf;
    }
    line += ", " + plural(st.missed, "vblank", "vblanks") + " missed";
    if (st.timed > 0) {
        snprintf(buf, sizeof buf, ", frame time median %.2f ms, 99th percentile %.2f ms, maximum %.2f ms",
                 st.median_ms, st.p99_ms, st.max_ms);
        line += buf;
    }
    return line;
}

bool display_finish() {
    Display &d = display();
    bool ok = true;
    if (!d.settings.screenshot.empty()) {
        std::vector<uint8_t> image;
        display_copy_latched(image);
        std::error_code ec;
        std::filesystem::path full = std::filesystem::absolute(d.settings.screenshot, ec);
        std::string where = trace_format(Str{(ec ? d.settings.screenshot : full.string()).c_str()});
        if (int error = write_png(d.settings.screenshot, image.data(), kLcdWidth, kLcdHeight)) {
            say("cannot write the screenshot to " + where + ": " + strerror(error));
            ok = false;
        } else {
            say("wrote the screenshot to " + where);
        }
    }
    // The line is what was asked for: losing it is a failure too.
    if (d.settings.stats)
        ok = say(stats_line(display_stats())) && ok;
    return ok;
}

}  // namespace psp

using namespace psp;

extern "C" int sceDisplaySetMode(int mode, int width, int height) {
    int result = 0;
    if (failing("sceDisplaySetMode") || mode != 0)
        result = kErrorInvalidMode;
    else if (width != kLcdWidth || height != kLcdHeight)
        result = kErrorInvalidSize;
    trace_call("sceDisplaySetMode", Result{result}, mode, width, height);
    return result;
}

extern "C" int sceDisplaySetFrameBuf(void *topaddr, int bufferwidth, int pixelformat, int sync) {
    int result = 0;
    uintptr_t addr = (uintptr_t)topaddr;
    if (failing("sceDisplaySetFrameBuf") || pixelformat < 0 || pixelformat > 3)
        result = kErrorInvalidFormat;
    else if (bufferwidth <= 0 || bufferwidth % 64 != 0 || bufferwidth < kLcdWidth)
        result = kErrorInvalidSize;
    else if (sync != 0 && sync != 1)
        result = kErrorInvalidMode;
    else if (addr % 16 != 0 ||
             !vram_contains(addr, (uintptr_t)bufferwidth * kLcdHeight * bytes_per_pixel(pixelformat)))
        result = kErrorInvalidPointer;
    else {
        Display &d = display();
        std::lock_guard<std::mutex> lock(d.mutex);
        FrameBuf fb{addr, bufferwidth, pixelformat};
        if (sync == 1) {
            d.pending = fb;
            d.has_pending = true;
        } else {
            d.shown = fb;
            d.has_pending = false;
        }
    }
    trace_call("sceDisplaySetFrameBuf", Result{result}, (const void *)topaddr, bufferwidth, pixelformat, sync);
    return result;
}

extern "C" int sceDisplayWaitVblankStart(void) {
    // The frame was drawn by now: its time leaves out the wait for the encoder.
    Clock::time_point drawn = Clock::now();
    // With fast vblanks the recording keeps every image: the program waits
    // here, before the display's lock, for the encoder to catch up.
    record_make_room();
    Display &d = display();
    std::unique_lock<std::mutex> lock(d.mutex);
    if (d.waits > 0)
        d.times.add(std::chrono::duration<double, std::milli>(drawn - d.last_return).count());
    d.waits++;

    // Held here while paused, as by the console's home screen, unless a
    // frame step lets this wait through. A pause that comes while the wait
    // is on its way to the vblank holds it as well: once paused, no frame is
    // shown but by a step.
    bool stepped = false;
    int64_t k;
    for (;;) {
        if (d.paused && d.steps == 0 && !stepped) {
            Clock::time_point since = Clock::now();
            d.held_since = since;
            d.changed.wait(lock, [&] { return !d.paused || d.steps > 0 || d.frozen; });
            d.held += Clock::now() - since;
            d.held_since.reset();
            // Vblanks that passed during the pause are not missed frames.
            if (d.settings.vblank == VblankKind::Real)
                d.last_vblank = (Clock::now() - d.start) / vblank_time(1);
        }
        if (d.paused && d.steps > 0 && !stepped) {
            d.steps--;
            stepped = true;
        }
        if (d.settings.vblank == VblankKind::Fast) {
            k = d.last_vblank + 1;
            break;
        }
        k = (Clock::now() - d.start) / vblank_time(1) + 1;
        // Absolute deadlines on the monotonic clock: the grid never drifts.
        auto held = [&] { return d.paused && !stepped; };
        d.changed.wait_until(lock, d.start + vblank_time(k), [&] { return d.frozen || held(); });
        if (d.frozen || !held())
            break;
    }
    if (d.last_vblank >= 0 && k > d.last_vblank + 1)
        d.missed += k - d.last_vblank - 1;
    d.last_vblank = k;
    latch(d, k);

    bool raise = d.settings.exit_after > 0 && d.waits == d.settings.exit_after;
    lock.unlock();
    if (raise)
        request_exit("PSP_EXIT_AFTER");

    // Once the exit request is raised the program is about to end: the main
    // thread waits here for it, and the display keeps its last image.
    lock.lock();
    d.changed.wait(lock, [&] { return !d.frozen; });
    d.last_return = Clock::now();
    lock.unlock();
    trace_call("sceDisplayWaitVblankStart", Result{0});
    return 0;
}
