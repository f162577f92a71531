// Terminal display backend (libchafa). The process's first thread reads the
// keys and draws each latched image in the terminal, with the best graphics
// it has (kitty, iTerm2, sixels, or half blocks in 24-bit, 256 or 16
// colours): asked of the terminal at start, else as chafa tells them from
// the environment, or as PSP_TERMINAL says. Each image goes out whole, in one
// write, at most PSP_TERMINAL_RATE a second; images latched while a write is
// under way or too soon after the last are skipped, so a slow terminal never
// slows the program. The terminal is taken and given back by terminal_modes.
#include <chafa.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/backends/handover.h"
#include "platform/backends/terminal/answers.h"
#include "platform/backends/terminal/entry.h"
#include "platform/backends/terminal/half_blocks.h"
#include "platform/backends/terminal/terminal_modes.h"
#include "platform/host/output.h"
#include "platform/host/stats.h"
#include "platform/model/display.h"
#include "gd_build_id.h"

namespace psp {

namespace {

using Clock = std::chrono::steady_clock;

// A lone Esc byte is the Esc key when nothing follows it this soon: an ssh
// link may split an arrow key's bytes, or a terminal's answer, that far.
constexpr auto kEscWait = std::chrono::milliseconds(200);
// How long the terminal is given to answer at start.
constexpr auto kAnswerLimit = std::chrono::milliseconds(100);
// How late the loop may see an image's turn come: its waits are 4 ms.
constexpr auto kLoopSlack = std::chrono::milliseconds(8);
constexpr auto kMessageTime = std::chrono::seconds(4);
// The largest sixel image, each way, of a terminal that does not say:
// xterm's default maxGraphicSize.
constexpr int kSixelLimit = 1000;

// The key names the entry's rows use, and the bytes a terminal sends for
// them. A lone Esc is told from the start of a sequence by what follows.
const NamedKey<std::string> kNamedKeys[] = {
    {"q", {"q", "Q"}},
    {"s", {"s", "S"}},
    {"Esc", {"\x1b"}},
    {"Space", {" "}},
    {".", {"."}},
    {"Right", {"\x1b[C", "\x1bOC"}},
    {"F12", {"\x1b[24~"}},
    {"Ctrl-C", {"\x03"}},
    {"Ctrl-Z", {"\x1a"}},
};
using Key = BoundKey<std::string>;

// The first thread's state.
struct Terminal {
    std::vector<Key> keys_known;
    std::string title;
    ChafaTermInfo *info = nullptr;
    ChafaPixelMode pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;
    ChafaCanvasMode canvas_mode = CHAFA_CANVAS_MODE_TRUECOLOR;
    ChafaCanvas *canvas = nullptr;
    // In colour symbols, the cells are ours (chafa's fitting would take a
    // whole vblank interval for 80 x 23 cells); chafa prints them.
    bool own_cells = false;
    HalfBlocks half_blocks;
    int x = 1, y = 1;          // the picture's top-left cell
    int width = 0, height = 0; // the picture in cells
    int columns = 80, rows = 24;  // the terminal's size
    // The largest sixel image the terminal takes, as it says, else xterm's
    // default.
    int sixel_width = kSixelLimit, sixel_height = kSixelLimit;
    bool sixel_size_said = false;
    bool clear = true;         // the next image clears the screen first
    std::vector<uint8_t> image = std::vector<uint8_t>((size_t)kLcdWidth * kLcdHeight * 3);
    uint64_t shown_serial = 0;
    std::string keys;          // bytes of a key not yet complete
    Clock::time_point keys_time;  // when the last of them came
    char in_string = 0;        // inside a control string: its introducer ("_P]^X")
    std::string message;       // said on the status line for a while
    Clock::time_point message_until;
    FrameRate rate;
    std::string fps;           // the rate's figure, taken once a second; "": none yet
    std::string drawn;         // the terminal's, when it takes fewer
    long writes = 0;           // images written so far
    Clock::duration gap{};     // the shortest time between two images; 0: none
    Clock::time_point next_image;  // the earliest the next may go
    bool pending = false;      // something to show waits for its turn
    std::string chosen;        // the start-up notice: the picture and why
};
Terminal g_terminal;
Latches *g_latches = nullptr;
std::thread::id g_first_thread;

Handover g_handover;

// The picture as large as fits above the status line, 480:272, centred.
void lay_out(Terminal &t) {
    winsize ws{};
    ioctl(kTerminalOut, TIOCGWINSZ, &ws);
    int columns = ws.ws_col > 0 ? ws.ws_col : 80, rows = ws.ws_row > 0 ? ws.ws_row : 24;
    // A cell's size in pixels, when the terminal tells it; else the usual 1:2.
    int cell_w = 10, cell_h = 20;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_xpixel >= columns && ws.ws_ypixel >= rows)
        cell_w = ws.ws_xpixel / columns, cell_h = ws.ws_ypixel / rows;
    // Never more cells than the LCD has pixels, one across each and one
    // down for two: more would only enlarge it, at a cost without bound in a
    // terminal of 65535 x 65535 cells.
    int width = std::min(columns, kLcdWidth), height = std::min(rows > 1 ? rows - 1 : 1, kLcdHeight / 2);
    // Sixels are shown pixel for pixel, and a terminal drops an image larger
    // than it takes: the picture gets no more cells than its largest fills.
    if (t.pixel_mode == CHAFA_PIXEL_MODE_SIXELS) {
        width = std::max(1, std::min(width, t.sixel_width / cell_w));
        height = std::max(1, std::min(height, t.sixel_height / cell_h));
    }
    chafa_calc_canvas_geometry(kLcdWidth, kLcdHeight, &width, &height, (float)cell_w / (float)cell_h, TRUE, FALSE);
    t.width = width, t.height = height, t.columns = columns, t.rows = rows;
    t.x = (columns - width) / 2 + 1;
    t.y = (rows - height - 1) / 2 + 1;

    ChafaCanvasConfig *config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, width, height);
    // Kitty and iTerm2 scale an image to the cells it is given: it goes out
    // at most at the LCD's size, never enlarged by us (a third of the bytes
    // at 80 x 22 cells of 10 x 20 pixels). Sixels are shown pixel for pixel.
    if (t.pixel_mode == CHAFA_PIXEL_MODE_KITTY || t.pixel_mode == CHAFA_PIXEL_MODE_ITERM2) {
        cell_w = std::max(1, std::min(cell_w, kLcdWidth / width));
        cell_h = std::max(1, std::min(cell_h, kLcdHeight / height));
    }
    chafa_canvas_config_set_cell_geometry(config, cell_w, cell_h);
    chafa_canvas_config_set_pixel_mode(config, t.pixel_mode);
    chafa_canvas_config_set_canvas_mode(config, t.canvas_mode);
    ChafaSymbolMap *symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_range(symbols, kUpperHalfBlock, kUpperHalfBlock);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
    if (t.canvas)
        chafa_canvas_unref(t.canvas);
    t.canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    t.own_cells = t.pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS && t.canvas_mode != CHAFA_CANVAS_MODE_FGBG_BGFG;
    if (t.own_cells)
        t.half_blocks = HalfBlocks(t.canvas, kLcdWidth, kLcdHeight, width, height);
    t.clear = true;
}

std::string cursor_to(int row, int column) {
    return "\033[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The line in room columns. A line that ends in a message naming a file
// ("saved the picture to "/a/b/name.png"") keeps the file's name and what
// follows it, and loses its middle, marked by an ellipsis; any other loses
// its end. The stand-in's messages are ASCII: a byte is a column.
std::string cut_to(const std::string &line, size_t room) {
    if (line.size() <= room)
        return line;
    // The last slash between the quotes: the file name starts after it.
    size_t open = line.find('"'), close = line.rfind('"');
    size_t slash = open == close ? std::string::npos : line.rfind('/', close);
    if (slash == std::string::npos || slash < open || room == 0)
        return line.substr(0, room);
    std::string tail = line.substr(slash);
    if (tail.size() + 1 > room)
        tail = tail.substr(tail.size() + 1 - room);
    return line.substr(0, room - 1 - tail.size()) + "\u2026" + tail;
}

// The frame shown is the image latched last: its count stays while paused,
// and the line says so in place of a rate. The keys are offered as they
// act now. Short of room, the title goes first, then the middle or the end
// of the line (cut_to). The last column stays empty, so that the line
// never wraps.
std::string status_line(const Terminal &t) {
    std::string s = "frame " + std::to_string(t.shown_serial) + "  ";
    bool paused = display_paused();
    if (paused)
        s += "paused";
    else
        s += (t.fps.empty() ? "- fps" : t.fps) + (t.drawn.empty() ? "" : "  " + t.drawn);
    if (!t.message.empty() && Clock::now() < t.message_until)
        s += "  " + t.message;
    else
        s += paused ? "  q/Esc quit  Space resume  . step  s save" : "  q/Esc quit  Space pause  s save";
    size_t room = t.columns > 1 ? (size_t)t.columns - 1 : 0;
    if (t.title.size() + 2 + s.size() <= room)
        return t.title + "  " + s;
    return cut_to(s, room);
}

// The whole image and the status line, as one piece of output.
std::string render(Terminal &t) {
    std::string out = "\033[?2026h";  // a synchronized update, where the terminal has them
    if (t.clear)
        out += "\033[0m\033[2J";
    t.clear = false;
    if (t.pixel_mode == CHAFA_PIXEL_MODE_KITTY)
        out += "\033_Ga=d,d=A\033\\";  // the last image goes, placements and data
    if (t.own_cells)
        t.half_blocks.draw(t.image.data());
    else
        chafa_canvas_draw_all_pixels(t.canvas, CHAFA_PIXEL_RGB8, t.image.data(), kLcdWidth, kLcdHeight,
                                     kLcdWidth * 3);
    GString *text = chafa_canvas_print(t.canvas, t.info);
    if (t.pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS) {
        // Row by row, each placed at the picture's column.
        const char *p = text->str;
        for (int row = 0; *p; row++) {
            const char *end = strchr(p, '\n');
            size_t n = end ? (size_t)(end - p) : strlen(p);
            out += cursor_to(t.y + row, t.x);
            out.append(p, n);
            out += "\033[0m";
            p += n + (end ? 1 : 0);
        }
    } else {
        out += cursor_to(t.y, t.x);
        out.append(text->str, text->len);
    }
    g_string_free(text, TRUE);
    out += "\033[0m";
    // A terminal of one row has room for the picture alone.
    if (t.y + t.height <= t.rows)
        out += cursor_to(t.y + t.height, 1) + "\033[2K" + status_line(t);
    out += "\033[?2026l";
    return out;
}

void say(Terminal &t, const std::string &message) {
    t.message = message;
    t.message_until = Clock::now() + kMessageTime;
}

void act(Terminal &t, const Key &key, bool &dirty) {
    std::string said;
    if (act_on_common_key(key.action, key.name, t.title, t.image.data(), said)) {
        if (!said.empty())
            say(t, said);
        // The status line says whether paused, and what was saved.
        if (key.action == Action::Pause || key.action == Action::Save)
            dirty = true;
        return;
    }
    switch (key.action) {
    case Action::Interrupt:  // as the terminal would send it
        kill(getpid(), SIGINT);
        break;
    case Action::Suspend:
        kill(getpid(), SIGTSTP);
        break;
    default:
        break;  // the window's
    }
}

// Answers the key these bytes are, if it is one of the terminal's.
void press(Terminal &t, const std::string &bytes, bool &dirty) {
    for (const Key &k : t.keys_known)
        if (k.code == bytes) {
            act(t, k, dirty);
            return;
        }
}

// Skips the control string the keys are in (a terminal's answer, however
// late or slowly it comes) up to its end: ST, or BEL after OSC. A control
// byte that no string holds (Ctrl-C, Ctrl-Z) ends it and is a key, as Esc
// followed by anything but the backslash of ST ends it and starts what
// follows. Returns where the keys go on.
size_t skip_string(Terminal &t, const std::string &k, size_t i) {
    for (; i < k.size(); i++) {
        unsigned char c = (unsigned char)k[i];
        if (c == 0x1b) {
            if (i + 1 == k.size())
                return i;  // ST's backslash may come
            t.in_string = 0;
            return k[i + 1] == '\\' ? i + 2 : i;
        }
        if (c == '\a' && t.in_string == ']') {
            t.in_string = 0;
            return i + 1;
        }
        if (c < 0x20 && !(c >= 0x08 && c <= 0x0d)) {
            t.in_string = 0;
            return i;
        }
    }
    return i;
}

// Handles the keys read so far; a key cut short waits for its rest. What a
// terminal sends unasked or late, a control string or a control sequence,
// is never taken for keys: it is skipped whole, however slowly it comes.
void handle_keys(Terminal &t, bool &dirty) {
    std::string &k = t.keys;
    size_t i = 0;
    while (i < k.size()) {
        if (t.in_string) {
            size_t next = skip_string(t, k, i);
            if (next == i && t.in_string)
                break;  // a lone Esc inside: its next byte tells
            i = next;
            continue;
        }
        unsigned char c = (unsigned char)k[i];
        if (c == 0x1b) {
            if (i + 1 == k.size()) {
                if (Clock::now() - t.keys_time < kEscWait)
                    break;  // maybe the start of a sequence
                press(t, "\x1b", dirty);
                i++;
                continue;
            }
            if (k[i + 1] && strchr("_P]^X", k[i + 1])) {
                t.in_string = k[i + 1];
                i += 2;
                continue;
            }
            if (k[i + 1] != '[' && k[i + 1] != 'O') {
                press(t, "\x1b", dirty);
                i++;
                continue;
            }
            // A control sequence (arrows, function keys, a terminal's
            // answer): answered when it is one of the keys, else skipped
            // whole, up to its final byte. A byte no sequence holds (a
            // control byte, Esc, a byte past ASCII) ends it, and is read anew.
            size_t j = i + 2;
            while (j < k.size() && (unsigned char)k[j] >= 0x20 && (unsigned char)k[j] < 0x40)
                j++;
            if (j == k.size())
                break;  // its rest may come
            unsigned char last = (unsigned char)k[j];
            if (last >= 0x40 && last <= 0x7e) {
                press(t, k.substr(i, j + 1 - i), dirty);
                i = j + 1;
            } else {
                i = j;
            }
            continue;
        }
        press(t, std::string(1, (char)c), dirty);
        i++;
    }
    k.erase(0, i);
}

const char *env_or_empty(const char *name) {
    const char *v = getenv(name);
    return v ? v : "";
}

// The environment chafa reads, in words: "TERM=foot".
std::string environment_words() {
    std::string words = "TERM=" + shown_value(env_or_empty("TERM"));
    if (*env_or_empty("TERM_PROGRAM"))
        words += " TERM_PROGRAM=" + shown_value(env_or_empty("TERM_PROGRAM"));
    return words;
}

// The kitty query, where it would neither show nor be taken for something
// else: tmux and screen take it for a title (and pass no kitty images on),
// and the Linux console has no such images.
bool may_ask_kitty() {
    std::string term = env_or_empty("TERM");
    return term != "linux" && term.rfind("tmux", 0) != 0 && term.rfind("screen", 0) != 0 && !getenv("TMUX") &&
           !getenv("STY");
}

// The picture's name, as PSP_TERMINAL names it, with the colours of symbols.
std::string mode_words(const Terminal &t) {
    switch (t.pixel_mode) {
    case CHAFA_PIXEL_MODE_KITTY:
        return "kitty";
    case CHAFA_PIXEL_MODE_ITERM2:
        return "iterm";
    case CHAFA_PIXEL_MODE_SIXELS:
        return "sixels";
    default:
        break;
    }
    switch (t.canvas_mode) {
    case CHAFA_CANVAS_MODE_TRUECOLOR:
        return "symbols (half blocks in 24-bit colour)";
    case CHAFA_CANVAS_MODE_INDEXED_240:
        return "symbols (half blocks in 256 colours)";
    case CHAFA_CANVAS_MODE_INDEXED_16:
        return "symbols (half blocks in 16 colours)";
    default:
        return "symbols (half blocks in the terminal's own two colours)";
    }
}

// Chooses the picture: what PSP_TERMINAL asks for; else what the terminal
// answers (kitty images, sixels, neither), iTerm2 images where the
// environment names a terminal that has them (no terminal can be asked
// about those); else, when the terminal does not answer, what chafa finds in
// the environment. Keys typed while it answers are kept. Says why in
// t.chosen.
void choose_picture(Terminal &t, const Settings &s, ChafaPixelMode from_environment) {
    const std::pair<TerminalKind, ChafaPixelMode> asked[] = {{TerminalKind::Kitty, CHAFA_PIXEL_MODE_KITTY},
                                                             {TerminalKind::Iterm, CHAFA_PIXEL_MODE_ITERM2},
                                                             {TerminalKind::Sixels, CHAFA_PIXEL_MODE_SIXELS},
                                                             {TerminalKind::Symbols, CHAFA_PIXEL_MODE_SYMBOLS}};
    std::string why;
    TerminalKind kind_asked = terminal_kind(s);
    for (const auto &[kind, mode] : asked)
        if (kind_asked == kind) {
            t.pixel_mode = mode;
            why = "asked for with " + as_given(s, "PSP_TERMINAL");
        }
    if (kind_asked == TerminalKind::Auto) {
        bool kitty_asked = may_ask_kitty();
        AnswerReader reader;
        terminal_ask(std::string(kitty_asked ? kKittyQuery : "") + kSixelSizeQuery + kAttributesQuery, kAnswerLimit,
                     [&](const char *p, size_t n) { return reader.take(p, n); });
        Answers a = reader.finish();
        t.keys = a.typed;
        if (a.sixel_width > 0) {
            t.sixel_width = a.sixel_width, t.sixel_height = a.sixel_height;
            t.sixel_size_said = true;
        }
        if (a.kitty) {
            t.pixel_mode = CHAFA_PIXEL_MODE_KITTY;
            why = "the terminal says it has kitty graphics";
        } else if (a.answered && from_environment == CHAFA_PIXEL_MODE_ITERM2) {
            t.pixel_mode = CHAFA_PIXEL_MODE_ITERM2;
            why = environment_words() + " has iTerm2 images (the terminal cannot be asked)";
        } else if (a.sixels) {
            t.pixel_mode = CHAFA_PIXEL_MODE_SIXELS;
            why = "the terminal says it has them";
        } else if (a.answered) {
            t.pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;
            why = kitty_asked ? "the terminal says it has neither kitty graphics nor sixels"
                              : "the terminal says it has no sixels";
        } else {
            t.pixel_mode = from_environment;
            why = "the terminal did not answer in " + std::to_string(kAnswerLimit.count()) + " ms, and " +
                  environment_words() +
                  (from_environment == CHAFA_PIXEL_MODE_SYMBOLS ? " has no graphics" : " has them");
        }
    }
    int rate = terminal_rate(s) ? terminal_rate(s) : t.pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS ? 0 : kGraphicsRate;
    if (rate > 0)
        t.gap = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    t.chosen = mode_words(t) + ": " + why;
    if (t.pixel_mode == CHAFA_PIXEL_MODE_SIXELS)
        t.chosen += "; images up to " + std::to_string(t.sixel_width) + "x" + std::to_string(t.sixel_height) +
                    " pixels" + (t.sixel_size_said ? ", the largest it takes" : " (the terminal did not say its largest)");
    if (rate > 0)
        t.chosen += "; at most " + std::to_string(rate) + " images a second (" +
                    (given(s, "PSP_TERMINAL_RATE") ? as_given(s, "PSP_TERMINAL_RATE")
                                                   : setting_name(s, "PSP_TERMINAL_RATE")) +
                    ")";
}

bool open_terminal(const Backend &self, const Settings &s, const char *title, std::string &why) {
    if (!terminal_save_modes()) {
        why = std::string("cannot read the terminal's modes: ") + strerror(errno);
        return false;
    }
    Terminal &t = g_terminal;
    t.keys_known = bind_keys(self, kNamedKeys);
    g_latches = &listen_for_latches();
    t.title = title;
    // chafa's drawing threads would take time from the program's.
    chafa_set_n_threads(1);
    gchar **env = g_get_environ();
    t.info = chafa_term_db_detect(chafa_term_db_get_default(), env);
    g_strfreev(env);
    ChafaPixelMode from_environment = CHAFA_PIXEL_MODE_SYMBOLS;
    if (chafa_term_info_have_seq(t.info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        from_environment = CHAFA_PIXEL_MODE_KITTY;
    else if (chafa_term_info_have_seq(t.info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
        from_environment = CHAFA_PIXEL_MODE_ITERM2;
    else if (chafa_term_info_have_seq(t.info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
        from_environment = CHAFA_PIXEL_MODE_SIXELS;
    // 240 of the 256 colours: the first 16 are the terminal theme's.
    if (chafa_term_info_have_seq(t.info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
        t.canvas_mode = CHAFA_CANVAS_MODE_TRUECOLOR;
    else if (chafa_term_info_have_seq(t.info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256))
        t.canvas_mode = CHAFA_CANVAS_MODE_INDEXED_240;
    else if (chafa_term_info_have_seq(t.info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16))
        t.canvas_mode = CHAFA_CANVAS_MODE_INDEXED_16;
    else
        t.canvas_mode = CHAFA_CANVAS_MODE_FGBG_BGFG;
    // Before the questions change the modes.
    terminal_install_handlers();
    choose_picture(t, s, from_environment);
    // Graphics the environment did not tell of: chafa's own sequences for them.
    if (t.pixel_mode != from_environment && t.pixel_mode != CHAFA_PIXEL_MODE_SYMBOLS) {
        ChafaTermInfo *fallback = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
        chafa_term_info_supplement(t.info, fallback);
        chafa_term_info_unref(fallback);
    }
    g_first_thread = std::this_thread::get_id();
    return true;
}

[[noreturn]] void stop_and_park() {
    terminal_give_back();
    g_handover.park();
}

[[noreturn]] void run_terminal() {
    Terminal &t = g_terminal;
    if (g_handover.stop_asked())
        stop_and_park();
    terminal_take();
    lay_out(t);
    // Keys typed while the terminal answered.
    t.keys_time = Clock::now();
    Clock::time_point fps_start = Clock::now();
    uint64_t fps_frames = t.shown_serial;
    long fps_writes = t.writes;
    bool reading = true;
    for (;;) {
        bool dirty = false;
        pollfd in{kTerminalIn, POLLIN, 0};
        // Short waits: the loop also looks for new images.
        if (reading && poll(&in, 1, 4) > 0) {
            char buf[256];
            ssize_t n = read(kTerminalIn, buf, sizeof buf);
            if (n > 0) {
                t.keys_time = Clock::now();
                t.keys.append(buf, (size_t)n);
            } else if (n == 0 || errno != EINTR) {
                reading = false;  // the terminal went away; SIGHUP follows
            }
        } else if (!reading) {
            usleep(4000);
        }
        handle_keys(t, dirty);
        if (g_handover.stop_asked())
            stop_and_park();
        bool resized = terminal_resized();
        if (terminal_continued()) {
            terminal_take();
            resized = true;
        }
        if (resized) {
            lay_out(t);
            dirty = true;
        }
        Clock::time_point now = Clock::now();
        if (now - fps_start >= std::chrono::seconds(1)) {
            // The display's count, taken now: images skipped count too.
            uint64_t latched = display_latched_serial();
            double seconds = std::chrono::duration<double>(now - fps_start).count();
            double shown = (double)(latched - fps_frames) / seconds;
            double drawn = (double)(t.writes - fps_writes) / seconds;
            char text[32];
            t.fps = t.rate.figure();
            // A terminal that cannot keep up: how many images it gets.
            snprintf(text, sizeof text, "drawn %.0f/s", drawn);
            t.drawn = drawn < shown - 2 ? text : "";
            fps_start = now, fps_frames = latched, fps_writes = t.writes;
            dirty = true;
        }
        if (!t.message.empty() && now >= t.message_until) {
            t.message.clear();
            dirty = true;
        }
        if (g_latches->take()) {
            t.shown_serial = display_copy_latched(t.image);
            t.rate.look(display_pacing());
            dirty = true;
        }
        // What changed is shown when its turn comes: at most one image a gap.
        t.pending = t.pending || dirty;
        if (t.pending && terminal_taken() && now >= t.next_image) {
            std::string out = render(t);
            terminal_write(out.data(), out.size());
            t.writes++;
            t.pending = false;
            // On the gaps' own beat, so that the loop's late looks lose no
            // turn; anew after a pause.
            t.next_image = std::max(t.next_image + t.gap, now + t.gap - kLoopSlack);
        }
    }
}

void close_terminal() {
    // Called on the first thread itself (no exit callback): give back here.
    if (std::this_thread::get_id() == g_first_thread) {
        terminal_give_back();
        return;
    }
    // The loop finishes the image it is writing, then gives the terminal
    // back. When it is stuck on a terminal that takes nothing, the modes
    // come back from here.
    if (!g_handover.ask_and_wait(std::chrono::seconds(2)))
        terminal_give_back();
}

void abandon_terminal() { terminal_give_back(); }

void say_chosen() { psp::say(g_terminal.chosen); }

}  // namespace

}  // namespace psp

// What the program finds as it loads the module.
extern "C" const psp::BackendCode gd_backend_code = {
    .build = GD_BUILD_ID,
    .open = psp::open_terminal,
    .run = psp::run_terminal,
    .close = psp::close_terminal,
    .abandon = psp::abandon_terminal,
    .leak_checkable = true,
    .chosen = psp::say_chosen,
};
