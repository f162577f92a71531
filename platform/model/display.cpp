#include "platform/model/display.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "console/psp.h"
#include "platform/model/errors.h"
#include "platform/model/faults.h"
#include "platform/model/trace.h"
#include "platform/model/vram.h"

namespace psp {

namespace {

struct FrameBuf {
    uintptr_t addr = 0;   // 0: no buffer, the display shows black
    int width = 0;
    int format = 0;
};

struct Display {
    std::mutex mutex;
    std::condition_variable changed;
    DisplayClock *clock = &steady_display_clock();
    std::chrono::nanoseconds start{};
    VblankLedger ledger;
    FrameBuf shown;
    FrameBuf pending;
    bool has_pending = false;
    std::vector<uint8_t> latched = std::vector<uint8_t>(kLcdWidth * kLcdHeight * 3);
    uint64_t serial = 0;
    // Set at start, before the main thread runs.
    std::vector<DisplayListener *> listeners;

    // The time since the start. Caller holds the lock.
    std::chrono::nanoseconds now() const { return clock->now() - start; }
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
// vblank k, and announces it. Caller holds the lock.
void latch(Display &d, int64_t k) {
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

void display_start(bool fast_vblanks, DisplayClock &clock) {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.clock = &clock;
    d.start = clock.now();
    d.ledger = VblankLedger(fast_vblanks);
}

void display_time_moved() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.changed.notify_all();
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
    d.ledger.set_paused(paused, d.now());
    d.changed.notify_all();
}

bool display_step() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    bool stepped = d.ledger.step();
    d.changed.notify_all();
    return stepped;
}

bool display_paused() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.ledger.paused();
}

void display_freeze() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.ledger.freeze();
    d.changed.notify_all();
}

DisplayPacing display_pacing() {
    Display &d = display();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.ledger.pacing(d.now());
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
    // for (the recording's encoder, with fast vblanks). The clock is the
    // one set before the main thread ran.
    Display &d = display();
    std::chrono::nanoseconds now = d.clock->now();
    std::unique_lock<std::mutex> lock(d.mutex);
    std::chrono::nanoseconds drawn;
    long wait = d.ledger.begin_wait(now - d.start, drawn);
    lock.unlock();
    for (DisplayListener *l : d.listeners)
        l->frame_drawn(wait, drawn);
    lock.lock();

    VblankStep step;
    while ((step = d.ledger.next(d.now())).what != VblankStep::Meet)
        d.clock->wait_until(lock, d.changed, step.what == VblankStep::Hold ? kNever : d.start + step.at);
    if (!d.ledger.frozen())
        latch(d, step.vblank);
    lock.unlock();
    for (DisplayListener *l : d.listeners)
        l->vblank_passed(wait);

    // Once the exit request is raised the program is about to end: the main
    // thread waits here for it, and the display keeps its last image.
    lock.lock();
    d.changed.wait(lock, [&] { return !d.ledger.frozen(); });
    d.ledger.end_wait(d.now());
    lock.unlock();
    trace_call(__func__, Result{0});
    return 0;
}
