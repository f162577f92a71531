// Window display backend (SDL2). Everything SDL is done on the process's
// first thread: open creates the window, run presents each latched image and
// turns the window's keys into requests. close may come from another thread
// (the exit callback's); it asks the loop to let go of the window and waits.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/help.h"
#include "platform/output.h"
#include "platform/screenshot.h"
#include "platform/system.h"
#include "platform/trace.h"

namespace psp {

namespace {

using Clock = std::chrono::steady_clock;

// The window's state: only the first thread touches it.
struct Window {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    std::string title;
    bool stats = false;
    std::string fps;                    // the title's fps figure, with PSP_STATS
    std::vector<uint8_t> shown;         // the image in the texture
    std::vector<uint8_t> next;          // the image latched last
    uint64_t shown_serial = 0;
};
Window g_window;
std::thread::id g_first_thread;

// close's request to the loop, and the loop's answer.
struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool closed = false;
};
Handover g_handover;

void destroy_window() {
    Window &w = g_window;
    if (w.texture)
        SDL_DestroyTexture(w.texture);
    if (w.renderer)
        SDL_DestroyRenderer(w.renderer);
    if (w.window)
        SDL_DestroyWindow(w.window);
    w.texture = nullptr, w.renderer = nullptr, w.window = nullptr;
}

// Only a desktop's display: SDL would otherwise fall back to the machine's
// own graphics device (KMS) or to drawing off screen. An SDL_VIDEODRIVER in
// the environment still wins over this.
std::string desktop_drivers() {
    std::string drivers;
    if (getenv("DISPLAY"))
        drivers = "x11";
    if (getenv("WAYLAND_DISPLAY"))
        drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

bool usable_window(std::string &why) {
    if (desktop_drivers().empty() && !getenv("SDL_VIDEODRIVER")) {
        why = "DISPLAY is not set";
        return false;
    }
    return true;
}

bool open_window(const Settings &s, const char *title, std::string &why) {
    std::string drivers = desktop_drivers();
    if (!drivers.empty())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    // The stand-in's signal thread turns Ctrl-C into the exit request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        if (const char *display = getenv("DISPLAY"))
            why += std::string(" at DISPLAY=") + display;
        return false;
    }
    Window &w = g_window;
    w.title = title;
    w.stats = s.stats;
    w.shown.assign((size_t)kLcdWidth * kLcdHeight * 3, 0);
    w.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kLcdWidth * s.scale,
                                kLcdHeight * s.scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (w.window) {
        SDL_SetWindowMinimumSize(w.window, kLcdWidth, kLcdHeight);
        w.renderer = SDL_CreateRenderer(w.window, -1, 0);
        if (!w.renderer)
            w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (w.renderer)
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kLcdWidth,
                                      kLcdHeight);
    if (!w.texture) {
        why = SDL_GetError();
        destroy_window();
        return false;
    }
    SDL_SetTextureBlendMode(w.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(w.texture, SDL_ScaleModeNearest);
    SDL_UpdateTexture(w.texture, nullptr, w.shown.data(), kLcdWidth * 3);
    // Shown only now: an OpenGL renderer makes SDL create the X window anew.
    SDL_ShowWindow(w.window);
    g_first_thread = std::this_thread::get_id();
    // Through the stand-in's own stderr, which no stalled reader can hold.
    char *keys = nullptr;
    size_t size = 0;
    if (FILE *text = open_memstream(&keys, &size)) {
        print_window_keys(text);
        fclose(text);
        standard_error().write(keys, size);
    }
    free(keys);
    return true;
}

// The image at the largest whole scale that fits, centred, black around it.
void present() {
    Window &w = g_window;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(w.renderer, &width, &height);
    int scale = std::max(1, std::min(width / kLcdWidth, height / kLcdHeight));
    SDL_Rect dst{(width - kLcdWidth * scale) / 2, (height - kLcdHeight * scale) / 2, kLcdWidth * scale,
                 kLcdHeight * scale};
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst);
    SDL_RenderPresent(w.renderer);
}

void update_title() {
    Window &w = g_window;
    std::string t = w.title;
    if (!w.fps.empty())
        t += " - " + w.fps;
    if (display_paused())
        t += " - paused";
    SDL_SetWindowTitle(w.window, t.c_str());
}

// Saves the shown image in the current folder, as F12 asks.
void save_shown() {
    Window &w = g_window;
    say(save_picture(w.title, w.shown.data()));
}

// Handles one event; true when the window needs presenting again.
bool handle(const SDL_Event &e) {
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
        request_exit("window closed");
        return false;
    }
    if (e.type == SDL_WINDOWEVENT)
        return e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
    if (e.type != SDL_KEYDOWN || e.key.repeat)
        return false;
    switch (e.key.keysym.sym) {
    case SDLK_ESCAPE:
        request_exit("Esc");
        break;
    case SDLK_SPACE:
        display_set_paused(!display_paused());
        update_title();
        break;
    case SDLK_F12:
        save_shown();
        break;
    default:
        break;
    }
    return false;
}

bool stop_asked() {
    std::lock_guard<std::mutex> lock(g_handover.mutex);
    return g_handover.stop;
}

[[noreturn]] void stop_and_park() {
    destroy_window();
    std::unique_lock<std::mutex> lock(g_handover.mutex);
    g_handover.closed = true;
    g_handover.changed.notify_all();
    // The process ends from the thread that closed the window.
    for (;;)
        g_handover.changed.wait(lock);
}

[[noreturn]] void run_window() {
    Window &w = g_window;
    Clock::time_point fps_start = Clock::now();
    long fps_frames = display_stats().frames;
    for (;;) {
        bool again = false;
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 2)) {
            again |= handle(e);
            while (SDL_PollEvent(&e))
                again |= handle(e);
        }
        if (stop_asked())
            stop_and_park();
        if (display_latched_serial() != w.shown_serial) {
            w.shown_serial = display_copy_latched(w.next);
            w.shown.swap(w.next);
            SDL_UpdateTexture(w.texture, nullptr, w.shown.data(), kLcdWidth * 3);
            again = true;
        }
        if (again)
            present();
        if (w.stats && Clock::now() - fps_start >= std::chrono::seconds(1)) {
            long frames = display_stats().frames;
            double seconds = std::chrono::duration<double>(Clock::now() - fps_start).count();
            char fps[32];
            snprintf(fps, sizeof fps, "%.1f fps", (frames - fps_frames) / seconds);
            w.fps = fps;
            update_title();
            fps_start = Clock::now();
            fps_frames = frames;
        }
    }
}

void close_window() {
    // Called on the first thread itself (no exit callback): close right here.
    if (std::this_thread::get_id() == g_first_thread) {
        destroy_window();
        return;
    }
    std::unique_lock<std::mutex> lock(g_handover.mutex);
    g_handover.stop = true;
    // The process ends right after; a loop that does not answer in time is
    // left as it is.
    g_handover.changed.wait_for(lock, std::chrono::seconds(2), [] { return g_handover.closed; });
}

}  // namespace

extern const Backend kWindowBackend = {
    "window", "in a window", nullptr, usable_window, open_window, run_window, close_window, nullptr, false,
};

}  // namespace psp
