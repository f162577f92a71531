// The terminal display's cost of one image in half blocks on an 80 x 24
// terminal: our cells (area averaging) against chafa's own fitting of the
// picture to cells, both printed by chafa in 24-bit colour.
#include <benchmark/benchmark.h>
#include <chafa.h>

#include <cstdlib>
#include <vector>

#include "platform/model/display.h"
#include "platform/backends/terminal/half_blocks.h"

namespace {

// A picture with detail in every cell, the same on every run.
std::vector<uint8_t> picture() {
    std::vector<uint8_t> rgb((size_t)psp::kLcdWidth * psp::kLcdHeight * 3);
    uint32_t x = 1;
    for (uint8_t &c : rgb)
        c = (uint8_t)((x = x * 1103515245u + 12345u) >> 24);
    return rgb;
}

ChafaCanvas *canvas(int width, int height) {
    ChafaCanvasConfig *config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, width, height);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    ChafaSymbolMap *symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_range(symbols, psp::kUpperHalfBlock, psp::kUpperHalfBlock);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
    ChafaCanvas *c = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    return c;
}

ChafaTermInfo *truecolour_terminal() {
    gchar **env = g_environ_setenv(g_environ_setenv(nullptr, "TERM", "xterm-256color", TRUE), "COLORTERM",
                                   "truecolor", TRUE);
    ChafaTermInfo *info = chafa_term_db_detect(chafa_term_db_get_default(), env);
    g_strfreev(env);
    return info;
}

void print(ChafaCanvas *c, ChafaTermInfo *info) {
    GString *text = chafa_canvas_print(c, info);
    benchmark::DoNotOptimize(text->str);
    g_string_free(text, TRUE);
}

// The picture's cells on an 80 x 24 terminal, above the status line.
constexpr int kWidth = 80, kHeight = 23;

void TerminalHalfBlocks(benchmark::State &state) {
    const int width = kWidth, height = kHeight;
    std::vector<uint8_t> rgb = picture();
    ChafaCanvas *c = canvas(width, height);
    ChafaTermInfo *info = truecolour_terminal();
    psp::HalfBlocks blocks(c, psp::kLcdWidth, psp::kLcdHeight, width, height);
    for (auto _ : state) {
        blocks.draw(rgb.data());
        print(c, info);
    }
    chafa_term_info_unref(info);
    chafa_canvas_unref(c);
}

void TerminalChafaFitting(benchmark::State &state) {
    const int width = kWidth, height = kHeight;
    std::vector<uint8_t> rgb = picture();
    chafa_set_n_threads(1);  // as the display runs it
    ChafaCanvas *c = canvas(width, height);
    ChafaTermInfo *info = truecolour_terminal();
    for (auto _ : state) {
        chafa_canvas_draw_all_pixels(c, CHAFA_PIXEL_RGB8, rgb.data(), psp::kLcdWidth, psp::kLcdHeight,
                                     psp::kLcdWidth * 3);
        print(c, info);
    }
    chafa_term_info_unref(info);
    chafa_canvas_unref(c);
}

}  // namespace

BENCHMARK(TerminalHalfBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(TerminalChafaFitting)->Unit(benchmark::kMicrosecond);
