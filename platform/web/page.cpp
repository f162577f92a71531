// The browser's display backend, the C++ half: what the page (page.js)
// calls each animation frame and on each key, and what it is told back.
#include "platform/web/page.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/host/ending.h"
#include "platform/host/stats.h"
#include "platform/loader.h"
#include "platform/model/display.h"
#include "platform/web/threads.h"

// The page's side, in page.js.
EM_JS(void, gd_page_line, (int trace, const char *text), { Module.gdLine(trace, UTF8ToString(text)); });

namespace web {

namespace {

class GiveWay : public psp::DisplayListener {
public:
    void vblank_passed(long) override { threads_give_way_when_due(); }
};

std::vector<uint8_t> g_image;
psp::FrameRate *g_rate = nullptr;

}  // namespace

void page_error_line(const std::string &line) { gd_page_line(0, line.c_str()); }
void page_trace(const std::string &text) { gd_page_line(1, text.c_str()); }

void page_listen() {
    psp::display_listen(new GiveWay);
    g_rate = new psp::FrameRate;
}

}  // namespace web

using namespace web;

extern "C" {

// The module's name, for the title.
EMSCRIPTEN_KEEPALIVE const char *gd_name() {
    static std::string name = psp::module_name();
    return name.c_str();
}

// Runs the program's threads for up to budget_ms of this animation frame.
EMSCRIPTEN_KEEPALIVE void gd_run(double budget_ms) { threads_run(budget_ms); }

// The image latched last, 480 x 272 8-bit RGB, copied for the page; the
// copy's serial is the frames shown so far (0 before the first vblank).
EMSCRIPTEN_KEEPALIVE const uint8_t *gd_image() { return g_image.data(); }
EMSCRIPTEN_KEEPALIVE double gd_take_image() {
    uint64_t serial = psp::display_copy_latched(g_image);
    g_rate->look(psp::display_pacing());
    return (double)serial;
}

// The keys' actions, as the window's: quit, pause and resume, step.
EMSCRIPTEN_KEEPALIVE void gd_quit(int esc) { psp::request_exit(esc ? "Esc" : "q"); }
EMSCRIPTEN_KEEPALIVE int gd_pause() {
    psp::display_set_paused(!psp::display_paused());
    return psp::display_paused();
}
EMSCRIPTEN_KEEPALIVE int gd_paused() { return psp::display_paused(); }
EMSCRIPTEN_KEEPALIVE int gd_step() { return psp::display_step(); }

// The frames per second over the last whole second of frames, as the
// window's title shows them, for the page's: "59.94 fps", the same until
// another frame completes; "" until a whole second of frames was shown.
EMSCRIPTEN_KEEPALIVE const char *gd_rate() {
    return g_rate->figure().c_str();
}

}  // extern "C"
