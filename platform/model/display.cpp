#include "platform/model/display.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include "console/psp.h"
#include "platform/model/errors.h"
#include "platform/model/faults.h"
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

struct Display {
    std::mutex mutex;
    std::condition_variable changed;
    bool fast = false;
    Clock::time_point start;
    FrameBuf shown;
    FrameBuf pending;
    bool has_pending = false;
    bool paused = false;
    long steps = 0;         // vblank waits to let through while paused
    bool frozen = false;
    std::vector<uint8_t> latched = std::vector<uint8_t>(kLcdWidth * kLcdHeight * 3);
    uint64_t serial = 0;
    // Pacing.
    int64_t last_vblank = -1;
    long waits = 0;
    long completed = 0;
    long missed = 0;
    Clock::time_point last_return;
    // The display time up to the last completed frame's vblank, less the
    // time paused.
    Clock::duration shown_time{};
    // The pause. The main thread held in its wait keeps the vblanks from
    // their frames: with real vblanks, the time paused is the vblanks that
    // passed while it was held, whole intervals on the grid, so that a frame
    // shown after a pause counts one interval, as any other. With fast ones
    // it is the time held.
    int64_t paused_vblanks = 0;
    Clock::duration held{};
    std::optional<Clock::time_point> held_since;
    int64_t held_from = 0;  // while held: the first vblank kept from its frame
    // While paused: the first vblank of the pause, or the one after the
    // frame a step showed. The vblanks from it on pass paused, whether the
    // main thread was held at its wait or still drawing.
    int64_t pause_from = 0;
    // Set at start, before the main thread runs.
    std::vector<DisplayListener *> listeners;
};

// Lives as long as the process: threads may still wait on it while the
// process exits.
Display &display() {
    static Display *d = new Display;
    return *d;
}

int bytes_per_pixel(int format) { return format == 3 ? 4 : 2; }

uint8_t expand(unsigned v, int bits) { return (uint8_t)(bits == 4 ? v * 17 : (v << (8 - bits)) | (v >> (2 * bits - 8))); }

// The first vblank after the time t since the display started.
int64_t vblank_after(Clock::duration t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t).count() * 60 / 1001000000 + 1;
}

// Vblanks that passed between since, when the held wait was to meet vblank
// from, and until.
int64_t vblanks_held(const Display &d, Clock::time_point until) {
    return std::max<int64_t>(0, vblank_after(until - d.start) - d.held_from);
}

// While paused: the first vblank since the last frame shown that passed
// paused.
int64_t first_paused_vblank(const Display &d) { return std::max(d.last_vblank + 1, d.pause_from); }

// Latches the shown frame buffer into the display's image, the image of
// vblank k, and announces it: the frame waited for is complete. Caller holds
// the lock.
void latch(Display &d, int64_t k) {
    if (d.frozen)
        return;
    d.completed++;
    d.shown_time = d.fast ? Clock::now() - d.start - d.held : vblank_time(k - d.paused_vblanks);
    if (d.has_pending) {
        d.shown = d.pending;
        d.has_pending = false;
    }
    if (d.shown.addr == 0) {
        memset(d.latched.data(), 0, d.latched.size());
    } else {
        size_t stride = (size_t)d.shown.width * bytes_per_pixel(d.shown.format);
        for (int y = 0; y < kLcdHeight; y++)
            convert_row((const uint8_t *)(d.shown.addr + y * stride), d.shown.format, kLcdWidth,
                        &d.latched[(size_t)y * kLcdWidth * 3]);
    }
    d.serial++;
    for (DisplayListener *l : d.listeners)
        l->latched(d.latched.data(), k);
    d.changed.notify_all();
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

void display_listen(DisplayListener *listener) {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.listeners.push_back(listener);
}

void display_start(bool fast_vblanks) {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.fast = fast_vblanks;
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
    if (paused && !d.paused)
        d.pause_from = vblank_after(Clock::now() - d.start);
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

DisplayPacing display_pacing() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    DisplayPacing p;
    p.frames = d.completed;
    p.missed = d.missed;
    p.seconds = std::chrono::duration<double>(d.shown_time).count();
    Clock::time_point now = Clock::now();
    Clock::duration held = d.fast ? d.held + (d.held_since ? now - *d.held_since : Clock::duration{})
                                  : vblank_time(d.paused_vblanks + (d.held_since ? vblanks_held(d, now) : 0));
    p.paused_seconds = std::chrono::duration<double>(held).count();
    return p;
}

}  // namespace psp

using namespace psp;

extern "C" int sceDisplaySetMode(int mode, int width, int height) {
    int result = 0;
    if (failing(__func__) || mode != 0)
        result = kErrorInvalidMode;
    else if (width != kLcdWidth || height != kLcdHeight)
        result = kErrorInvalidSize;
    trace_call(__func__, Result{result}, mode, width, height);
    return result;
}

extern "C" int sceDisplaySetFrameBuf(void *topaddr, int bufferwidth, int pixelformat, int sync) {
    int result = 0;
    uintptr_t addr = (uintptr_t)topaddr;
    if (failing(__func__) || pixelformat < 0 || pixelformat > 3)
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
    trace_call(__func__, Result{result}, (const void *)topaddr, bufferwidth, pixelformat, sync);
    return result;
}

extern "C" int sceDisplayWaitVblankStart(void) {
    // The frame was drawn by now: its time leaves out what the listeners wait
    // for (the recording's encoder, with fast vblanks).
    Clock::time_point drawn = Clock::now();
    Display &d = display();
    std::unique_lock<std::mutex> lock(d.mutex);
    long wait = ++d.waits;
    Clock::duration took = wait > 1 ? drawn - d.last_return : Clock::duration{};
    lock.unlock();
    for (DisplayListener *l : d.listeners)
        l->frame_drawn(wait, took);
    lock.lock();

    // Held here while paused, as by the console's home screen, unless a
    // frame step lets this wait through. A pause that comes while the wait
    // is on its way to the vblank holds it as well: once paused, no frame is
    // shown but by a step.
    bool stepped = false;
    int64_t k = -1;          // the vblank this wait is on its way to
    int64_t paused_here = 0; // vblanks that passed while it was held
    for (;;) {
        if (d.paused && d.steps == 0 && !stepped) {
            Clock::time_point since = Clock::now();
            d.held_since = since;
            // The first vblank the pause keeps from this frame: the one the
            // wait was on its way to, or else the first that passed paused.
            d.held_from = k >= 0 ? k : first_paused_vblank(d);
            d.changed.wait(lock, [&] { return !d.paused || d.steps > 0 || d.frozen; });
            Clock::time_point until = Clock::now();
            d.held += until - since;
            if (!d.fast) {
                int64_t passed = vblanks_held(d, until);
                d.paused_vblanks += passed;
                paused_here += passed;
            }
            d.held_since.reset();
        }
        if (d.paused && d.steps > 0 && !stepped) {
            d.steps--;
            stepped = true;
        }
        if (d.fast) {
            k = d.last_vblank + 1;
            break;
        }
        k = vblank_after(Clock::now() - d.start);
        // Absolute deadlines on the monotonic clock: the grid never drifts.
        auto held = [&] { return d.paused && !stepped; };
        d.changed.wait_until(lock, d.start + vblank_time(k), [&] { return d.frozen || held(); });
        if (d.frozen || !held())
            break;
    }
    // A step's frame: the vblanks since the pause began or since the last
    // step's frame passed paused, the time the main thread took to come back
    // to its wait among them, but for the one that shows it.
    if (stepped && !d.fast) {
        int64_t passed = std::max<int64_t>(0, k - first_paused_vblank(d));
        d.paused_vblanks += passed - paused_here;
        paused_here = passed;
        d.pause_from = k + 1;
    }
    // Vblanks that passed during the pause are not missed frames.
    if (d.last_vblank >= 0 && k > d.last_vblank + 1 + paused_here)
        d.missed += k - d.last_vblank - 1 - paused_here;
    d.last_vblank = k;
    latch(d, k);
    lock.unlock();
    for (DisplayListener *l : d.listeners)
        l->vblank_passed(wait);

    // Once the exit request is raised the program is about to end: the main
    // thread waits here for it, and the display keeps its last image.
    lock.lock();
    d.changed.wait(lock, [&] { return !d.frozen; });
    d.last_return = Clock::now();
    lock.unlock();
    trace_call(__func__, Result{0});
    return 0;
}
