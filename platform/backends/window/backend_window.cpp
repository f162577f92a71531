// Window display backend (SDL2). Everything SDL is done on the process's
// first thread: open creates the window, run presents each latched image and
// turns the window's keys into requests. close may come from another thread
// (the exit callback's); it asks the loop to let go of the window and waits.
// When the window or its display fails, the program ends through its exit
// request with status 1, the screenshot and stats written as ever.
#include <SDL.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/backends/handover.h"
#include "platform/backends/window/entry.h"
#include "platform/backends/window/window_fit.h"
#include "platform/backends/window/window_x11.h"
#include "platform/host/output.h"
#include "platform/host/stats.h"
#include "platform/host/ending.h"
#include "platform/model/display.h"
#include "gd_build_id.h"

namespace psp {

namespace {

using Clock = std::chrono::steady_clock;

// A key as SDL and X know it, with its X keysym to tell whether it is
// already held down when the window opens.
struct KeyCode {
    SDL_Keycode sym;
    unsigned long x11;
    bool alt;  // only with Alt held
};

// The key names the entry's rows use, and their codes.
const NamedKey<KeyCode> kNamedKeys[] = {
    {"q", {{SDLK_q, XK_q, false}}},
    {"s", {{SDLK_s, XK_s, false}}},
    {"Esc", {{SDLK_ESCAPE, XK_Escape, false}}},
    {"Space", {{SDLK_SPACE, XK_space, false}}},
    {".", {{SDLK_PERIOD, XK_period, false}}},
    {"Right", {{SDLK_RIGHT, XK_Right, false}}},
    {"F11", {{SDLK_F11, XK_F11, false}}},
    {"F12", {{SDLK_F12, XK_F12, false}}},
    {"Alt+Enter", {{SDLK_RETURN, XK_Return, true}, {SDLK_KP_ENTER, XK_KP_Enter, true}}},
    {"+", {{SDLK_PLUS, XK_plus, false}}},
    {"=", {{SDLK_EQUALS, XK_equal, false}}},
    {"Keypad +", {{SDLK_KP_PLUS, XK_KP_Add, false}}},
    {"-", {{SDLK_MINUS, XK_minus, false}}},
    {"Keypad -", {{SDLK_KP_MINUS, XK_KP_Subtract, false}}},
};
using Key = BoundKey<KeyCode>;

// What the window's keys ask it to become, gathered over one pass of the
// loop and made so at its end.
struct Wanted {
    bool asked = false;
    bool fullscreen = false;
    bool stepped = false;  // a scale key, while out of fullscreen
    int scale = 1;         // the scale out of fullscreen
};

// The window's state: only the first thread touches it.
struct Window {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    std::string title;
    bool stats = false;
    FrameRate rate;                     // with PSP_STATS
    std::string fps;                    // the title's figure of it, taken once a second
    std::string scale_words;            // the title's scale: "×2, the largest that fits"
    std::vector<uint8_t> shown;         // the image in the texture
    std::vector<uint8_t> next;          // the image latched last
    int scale = 1;                      // the window's scale, out of fullscreen
    int largest = 1;                    // the largest that fits the usable area
    bool fits = true;                   // the picture fits it at scale 1
    bool told_too_small = false;        // said that it does not
    std::string fit_keys, quit_keys;    // the keys that make fullscreen and quit, for that line
    SDL_Point limit{0, 0};              // the largest size the renderer draws
    std::vector<Key> keys;
    // Keys held down since before the window opened: not presses until
    // released.
    std::vector<bool> held;
    bool failed = false;                // given up: nothing more is drawn
    bool oversize = false;              // a size past the limit was set from outside
    bool framed = false;                // fitted again once shown with its frame
    Wanted wanted;
    // Fullscreen made by the window itself, where no window manager makes
    // it, and where the window was before.
    bool own_fullscreen = false;
    SDL_Rect windowed{0, 0, 0, 0};
};
Window g_window;
Latches *g_latches = nullptr;
std::thread::id g_first_thread;
std::atomic<bool> g_running{false};     // the loop runs, and the program with it
std::atomic<bool> g_lost{false};        // the X connection is gone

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

// Ends the program through its exit request with status 1, after one line.
void give_up(const std::string &line, const char *why) {
    Window &w = g_window;
    if (w.failed)
        return;
    w.failed = true;
    say(line);
    system_set_failed();
    request_exit(why);
}

// The X connection is gone, found inside an Xlib call on the first thread:
// nothing of the window can be used or freed any more. The thread stays in
// here while the program ends.
void lost_display(const std::string &why) {
    g_lost = true;
    if (!g_running) {
        say(why);
        _exit(1);
    }
    give_up(why, "display went away");
    for (;;)
        pause();
}

// Drops the window's size events for a size larger than the renderer draws
// before SDL's renderer sees them, for it would make its buffer that large;
// the loop then brings the window back. Runs where SDL takes the events in,
// on the first thread.
int drop_oversize(void *, SDL_Event *e) {
    Window &w = g_window;
    if (e->type == SDL_WINDOWEVENT &&
        (e->window.event == SDL_WINDOWEVENT_RESIZED || e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) &&
        (e->window.data1 > w.limit.x || e->window.data2 > w.limit.y)) {
        w.oversize = true;
        return 0;
    }
    return 1;
}

bool fullscreen() {
    return g_window.own_fullscreen || (SDL_GetWindowFlags(g_window.window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The picture's whole scale out of fullscreen: in a window resized by hand,
// the one its picture has now.
int windowed_scale() {
    if (fullscreen())
        return g_window.scale;
    int width = 0, height = 0;
    SDL_GetWindowSize(g_window.window, &width, &height);
    return std::max(1, std::min(width / kLcdWidth, height / kLcdHeight));
}

// Sizes the window for the scale, inside the area.
void place_window(int scale, const SDL_Rect &area) {
    g_window.scale = scale;
    place_at_scale(g_window.window, scale, area);
}

// Brings the window inside the usable area at the largest scale up to the
// one asked for that fits, saying so when that is less: what names the
// scale asked for ("PSP_SCALE=3", "--scale=3", "scale 3").
void fit_window(int asked, const std::string &what) {
    Window &w = g_window;
    if (fullscreen())
        return;
    SDL_Rect area = usable_area(w.window);
    w.largest = largest_scale(area);
    w.fits = fits(area);
    int scale = std::min(asked, w.largest);
    if (!w.fits) {
        // Even scale 1 does not fit: the window goes to the area's top left,
        // and its far side (the close button, often) off screen.
        if (!w.told_too_small)
            say("the window does not fit the desktop's usable " + std::to_string(area.w) + "x" +
                std::to_string(area.h) + ", even at scale 1 (" + std::to_string(kLcdWidth) + "x" +
                std::to_string(kLcdHeight) + "): part of it is off screen; " + w.fit_keys +
                " fits the picture to the screen, and " + w.quit_keys + " quits");
        w.told_too_small = true;
    } else if (scale < asked)
        say(what + " (" + std::to_string(kLcdWidth * asked) + "x" +
            std::to_string(kLcdHeight * asked) + ") does not fit the desktop's usable " + std::to_string(area.w) +
            "x" + std::to_string(area.h) + "; using scale " + std::to_string(scale));
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w.window, &x, &y);
    SDL_GetWindowSize(w.window, &width, &height);
    bool inside = x >= area.x && y >= area.y && x + width <= area.x + area.w && y + height <= area.y + area.h;
    if (scale != w.scale || width != kLcdWidth * scale || !inside)
        place_window(scale, area);
}

std::string scale_words(double scale);
void update_title();
Wanted &wanted();

bool open_window(const Backend &self, const Settings &s, const char *title, std::string &why) {
    std::string drivers = desktop_drivers();
    if (!drivers.empty())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    // The stand-in's signal thread turns Ctrl-C into the exit request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        // SDL says "x11 not available" when its drivers for the desktops
        // named cannot connect to them.
        std::string error = SDL_GetError();
        bool unreached = !drivers.empty() && error == drivers + " not available";
        why = unreached ? unreachable_desktops() : error;
        return false;
    }
    x11_catch_errors(lost_display);
    // SDL's own renderer draws the picture and hands it to the X server as
    // an image, without OpenGL: a window destroyed under it is an X error to
    // report, where Mesa's software OpenGL can crash in its drawing threads.
    // SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION still choose others.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    Window &w = g_window;
    w.keys = bind_keys(self, kNamedKeys);
    for (const KeyRow &row : self.keys) {
        if (row.action == Action::Fullscreen)
            w.fit_keys = key_names(row);
        if (row.action == Action::Quit)
            w.quit_keys = key_names(row);
    }
    g_latches = &listen_for_latches();
    w.title = title;
    w.stats = s.stats;
    w.shown.assign((size_t)kLcdWidth * kLcdHeight * 3, 0);
    int scale = window_scale(s);
    w.scale = scale;
    w.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kLcdWidth * scale,
                                kLcdHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    // No smaller than the picture, but for a desktop smaller than that,
    // whose screen a fullscreen window covers.
    SDL_Point extent = desktop_extent();
    if (w.window) {
        SDL_SetWindowMinimumSize(w.window, std::min(kLcdWidth, std::max(1, extent.x)),
                                 std::min(kLcdHeight, std::max(1, extent.y)));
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
    // Never larger than the renderer draws, nor than the whole desktop.
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w.renderer, &info);
    w.limit = SDL_Point{std::min(info.max_texture_width > 0 ? info.max_texture_width : 16384, extent.x),
                        std::min(info.max_texture_height > 0 ? info.max_texture_height : 16384, extent.y)};
    w.limit = SDL_Point{std::max(w.limit.x, kLcdWidth), std::max(w.limit.y, kLcdHeight)};
    SDL_SetWindowMaximumSize(w.window, w.limit.x, w.limit.y);
    SDL_SetEventFilter(drop_oversize, nullptr);
    // Opened fullscreen, the picture fits the screen, whatever the window's size.
    bool start_fullscreen = window_fullscreen(s);
    w.told_too_small = start_fullscreen;
    fit_window(scale, given(s, "PSP_SCALE") ? as_given(s, "PSP_SCALE") : "scale " + std::to_string(scale));
    // The title has its scale from the first.
    w.scale_words = scale_words(w.scale);
    update_title();
    SDL_SetTextureBlendMode(w.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(w.texture, SDL_ScaleModeNearest);
    SDL_UpdateTexture(w.texture, nullptr, w.shown.data(), kLcdWidth * 3);
    // Shown only now: an OpenGL renderer makes SDL create the X window anew.
    SDL_ShowWindow(w.window);
    x11_watch(w.window);
    // Made fullscreen by the loop's first pass, as by F11.
    if (start_fullscreen)
        wanted().fullscreen = true;
    std::vector<unsigned long> keysyms;
    for (const Key &k : w.keys)
        keysyms.push_back(k.code.x11);
    w.held = x11_keys_down(w.window, keysyms);
    g_first_thread = std::this_thread::get_id();
    say(key_summary(self));
    return true;
}

// The title's words for the picture's scale, and whether + and - can
// change it.
std::string scale_words(double scale) {
    const Window &w = g_window;
    char words[64];
    int whole = (int)scale;
    if (whole == scale)
        snprintf(words, sizeof words, "\u00d7%d", whole);
    else
        snprintf(words, sizeof words, "\u00d7%.2f", scale);
    std::string text = words;
    if (fullscreen())
        return text + ", fullscreen";
    if (whole != scale)
        return text;
    if (!w.fits)
        return text + ", larger than the desktop";
    if (w.largest == 1)
        return text + ", the only scale that fits";
    if (whole >= w.largest)
        return text + ", the largest that fits";
    return whole == 1 ? text + ", the smallest" : text;
}

// The image at the largest whole scale that fits, centred, black around it;
// scaled down, its shape kept, in a window smaller than the picture.
void present() {
    Window &w = g_window;
    int width = 0, height = 0;
    // Larger than the renderer draws: the window is being brought back. The
    // renderer is not asked for its size then: it would make its buffer so.
    SDL_GetWindowSize(w.window, &width, &height);
    if (width > w.limit.x || height > w.limit.y)
        return;
    if (SDL_GetRendererOutputSize(w.renderer, &width, &height) != 0) {
        give_up(std::string("cannot show the picture: ") + SDL_GetError(), "window failed");
        return;
    }
    double scale = 1;
    SDL_Rect dst = picture_place(width, height, scale);
    std::string words = scale_words(scale);
    if (words != w.scale_words) {
        w.scale_words = words;
        update_title();
    }
    if (SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255) != 0 || SDL_RenderClear(w.renderer) != 0 ||
        SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst) != 0) {
        give_up(std::string("cannot show the picture: ") + SDL_GetError(), "window failed");
        return;
    }
    SDL_RenderPresent(w.renderer);
}

void update_title() {
    Window &w = g_window;
    std::string t = w.title;
    if (!w.scale_words.empty())
        t += " - " + w.scale_words;
    if (display_paused())
        t += " - paused at frame " + std::to_string(display_pacing().frames);
    else if (!w.fps.empty())
        t += " - " + w.fps;
    SDL_SetWindowTitle(w.window, t.c_str());
}

// A size larger than the renderer draws, set from outside (a window manager
// or another program): brought back within the limit, inside the desktop.
void bound_size() {
    Window &w = g_window;
    w.oversize = false;
    int width = 0, height = 0;
    SDL_GetWindowSize(w.window, &width, &height);
    if (width <= w.limit.x && height <= w.limit.y)
        return;
    width = std::min(width, w.limit.x), height = std::min(height, w.limit.y);
    int x = 0, y = 0;
    SDL_GetWindowPosition(w.window, &x, &y);
    SDL_SetWindowSize(w.window, width, height);
    keep_inside(w.window, x, y, width, height, usable_area(w.window));
}

// What the keys of this pass have asked for so far, from what the window is.
Wanted &wanted() {
    Window &w = g_window;
    if (!w.wanted.asked)
        w.wanted = Wanted{true, fullscreen(), false, windowed_scale()};
    return w.wanted;
}

// A scale key: the next whole scale up or down, within what fits the
// desktop; none in fullscreen.
void step_scale(int by) {
    Wanted &want = wanted();
    if (want.fullscreen)
        return;
    Window &w = g_window;
    SDL_Rect area = usable_area(w.window);
    w.largest = largest_scale(area);
    w.fits = fits(area);
    want.scale = std::max(1, std::min(want.scale + by, w.largest));
    want.stepped = true;
}

// Where a window manager makes windows fullscreen, SDL asks it to. Where
// none does (a bare X server), the window covers its display itself, and
// goes back to where it was.
void set_fullscreen(bool on) {
    Window &w = g_window;
    if (on && !x11_window_manager_does_fullscreen(w.window)) {
        SDL_GetWindowPosition(w.window, &w.windowed.x, &w.windowed.y);
        SDL_GetWindowSize(w.window, &w.windowed.w, &w.windowed.h);
        SDL_Rect r{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w.window)), &r) != 0) {
            say(std::string("cannot change to fullscreen: ") + SDL_GetError());
            return;
        }
        SDL_SetWindowPosition(w.window, r.x, r.y);
        SDL_SetWindowSize(w.window, r.w, r.h);
        SDL_RaiseWindow(w.window);
        w.own_fullscreen = true;
    } else if (!on && w.own_fullscreen) {
        SDL_SetWindowSize(w.window, w.windowed.w, w.windowed.h);
        SDL_SetWindowPosition(w.window, w.windowed.x, w.windowed.y);
        w.own_fullscreen = false;
    } else if (SDL_SetWindowFullscreen(w.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        say(std::string("cannot change to or from fullscreen: ") + SDL_GetError());
    }
}

// Makes the window what the keys of this pass asked for. Each change waits
// for the window manager's answer (SDL waits up to 100 ms for it), so a
// burst of keys costs one change of each kind, not one per key, and the
// keys behind it are not held up.
void make_wanted() {
    Window &w = g_window;
    if (!w.wanted.asked)
        return;
    Wanted want = w.wanted;
    w.wanted = Wanted{};
    if (want.stepped) {
        if (fullscreen())
            set_fullscreen(false);
        int width = 0, height = 0;
        SDL_GetWindowSize(w.window, &width, &height);
        SDL_Rect area = usable_area(w.window);
        int scale = std::min(want.scale, largest_scale(area));
        if (width != kLcdWidth * scale || height != kLcdHeight * scale)
            place_window(scale, area);
    }
    if (want.fullscreen != fullscreen())
        set_fullscreen(want.fullscreen);
}

void act(const Key &k) {
    Window &w = g_window;
    std::string said;
    if (act_on_common_key(k.action, k.name, w.title, w.shown.data(), said)) {
        if (!said.empty())
            say(said);
        if (k.action == Action::Pause)
            update_title();
        return;
    }
    switch (k.action) {
    case Action::Fullscreen: {
        Wanted &want = wanted();
        want.fullscreen = !want.fullscreen;
        break;
    }
    case Action::Larger:
        step_scale(1);
        break;
    case Action::Smaller:
        step_scale(-1);
        break;
    default:
        break;  // the terminal's
    }
}

// A key press, counted only when the key went down while the window was
// open: a key held since before does nothing until it is released.
void key(const SDL_KeyboardEvent &e) {
    Window &w = g_window;
    bool alt = e.keysym.mod & KMOD_ALT;
    for (size_t i = 0; i < w.keys.size(); i++) {
        if (w.keys[i].code.sym != e.keysym.sym)
            continue;
        if (e.type == SDL_KEYUP) {
            w.held[i] = false;
        } else if (!e.repeat && !w.held[i] && w.keys[i].code.alt == alt) {
            act(w.keys[i]);
            return;
        }
    }
}

// Keys released while another window had the keyboard are held no more.
void forget_released_keys() {
    Window &w = g_window;
    std::vector<unsigned long> keysyms;
    for (const Key &k : w.keys)
        keysyms.push_back(k.code.x11);
    std::vector<bool> down = x11_keys_down(w.window, keysyms);
    for (size_t i = 0; i < w.keys.size(); i++)
        w.held[i] = w.held[i] && down[i];
}

// Handles one event; true when the window needs presenting again.
bool handle(const SDL_Event &e) {
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
        request_exit("window closed");
        return false;
    }
    if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
            // The window's frame is known once the window manager has put
            // one round it. Shown again later (after being minimized), the
            // window keeps the size the user gave it.
            if (!g_window.framed) {
                g_window.framed = true;
                fit_window(g_window.scale, "scale " + std::to_string(g_window.scale));
            }
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            forget_released_keys();
            return false;
        default:
            return e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
        }
    }
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
        key(e.key);
    return false;
}


[[noreturn]] void run_window() {
    Window &w = g_window;
    g_running = true;
    Clock::time_point fps_start = Clock::now();
    for (;;) {
        bool again = false;
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 2)) {
            again |= handle(e);
            while (SDL_PollEvent(&e))
                again |= handle(e);
        }
        if (!w.failed)
            make_wanted();
        if (g_handover.stop_asked()) {
            destroy_window();
            g_handover.park();
        }
        if (w.oversize)
            bound_size();
        std::string error;
        if (x11_error(error))
            give_up(error, "window failed");
        if (w.failed)
            continue;
        if (g_latches->take()) {
            display_copy_latched(w.next);
            w.shown.swap(w.next);
            if (SDL_UpdateTexture(w.texture, nullptr, w.shown.data(), kLcdWidth * 3) != 0) {
                give_up(std::string("cannot show the picture: ") + SDL_GetError(), "window failed");
                continue;
            }
            again = true;
            if (w.stats)
                w.rate.look(display_pacing());
            // While paused, a frame step: the title says which frame is shown.
            if (display_paused())
                update_title();
        }
        if (again)
            present();
        if (w.stats && Clock::now() - fps_start >= std::chrono::seconds(1)) {
            w.fps = w.rate.figure();
            update_title();
            fps_start = Clock::now();
        }
    }
}

void close_window() {
    // Nothing of a window whose display is gone can be freed.
    if (g_lost)
        return;
    // Called on the first thread itself (no exit callback): close right here.
    if (std::this_thread::get_id() == g_first_thread) {
        destroy_window();
        return;
    }
    // The process ends right after; a loop that does not answer in time is
    // left as it is.
    g_handover.ask_and_wait(std::chrono::seconds(2));
}

}  // namespace

}  // namespace psp

// What the program finds as it loads the module.
extern "C" const psp::BackendCode gd_backend_code = {
    .build = GD_BUILD_ID,
    .open = psp::open_window,
    .run = psp::run_window,
    .close = psp::close_window,
    .abandon = nullptr,
    .leak_checkable = false,
};
