// The stand-in's own settings, read once from PSP_* environment variables.
// Each is one row of the table: how its value is read and bounded, what is
// checked of the file it names, and how --help and its errors describe it.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace psp {

enum class VblankKind { Real, Fast };

// The terminal's picture: Auto asks the terminal, then its environment.
enum class TerminalKind { Auto, Kitty, Iterm, Sixels, Symbols };

struct Settings {
    std::string display;        // a display backend's name; empty: the default
    VblankKind vblank = VblankKind::Real;
    long exit_after = 0;        // 0: never; N: exit request at the N-th vblank wait
    std::string screenshot;     // empty: none
    std::string record;         // empty: none; FILE.mkv, FILE.mp4 or FILE.gif
    int record_scale = 0;       // 0: the format's own (record_scale())
    std::string trace;          // empty: none; "-": stderr
    std::set<std::string> fail; // console calls that fail on purpose
    bool stats = false;
    int scale = 2;
    TerminalKind terminal = TerminalKind::Auto;
    int terminal_rate = 0;      // images a second at most; 0: the picture's default
};

// The terminal's images a second at most, by default: kitty, iTerm2 and
// sixel images cost the terminal and the program far more than symbols do.
constexpr int kGraphicsRate = 30;

// Why a value is refused. The error reads "NAME must be <what>, not <value>
// <detail>"; what is the row's accepts when empty; without the value it reads
// "NAME must be <what>".
struct Refusal {
    std::string what;
    std::string detail;   // ": reason", " (reason)" or nothing
    bool show_value = true;
};

// One PSP_* variable.
struct SettingInfo {
    const char *name;
    std::string accepts;   // "a whole number from 1 to 8": for --help and errors
    std::string fallback;  // the default, in words
    const char *does;
    // Reads a set, non-empty value into s; false when its form or bounds are
    // bad.
    std::function<bool(const char *value, Settings &s)> read;
    // Once every value is read: whether what it names can work here (a file
    // that can be written). False, with no set, when not. May be empty.
    std::function<bool(const Settings &s, Refusal &no)> check = nullptr;
};

// The display backends PSP_DISPLAY names, in the order the default tries
// them: given by startup before the table is first used.
void offer_displays(const std::vector<std::string> &names);

// Every setting, in the order --help lists them.
const std::vector<SettingInfo> &setting_table();

// Reads the settings from a lookup (getenv in the program), then checks
// them. On a bad value, returns nothing and sets error to one line naming
// the variable and what it accepts.
std::optional<Settings> parse_settings(const std::function<const char *(const char *)> &lookup,
                                       std::string &error);

// The error line for a value refused after the settings were read (by a
// part that loads or opens what it names).
std::string refused(const char *name, const std::string &value, const Refusal &no);

// The whole scale the recording's images are enlarged by: PSP_RECORD_SCALE,
// or else 2 for an MP4, whose 4:2:0 chroma would smear the LCD's single
// pixels, and 1 for the lossless MKV and the GIF.
int record_scale(const Settings &s);

// The settings the program runs with; set once by startup, which also makes
// PSP_FAIL's calls fail from then on.
const Settings &settings();
void set_settings(const Settings &s);

}  // namespace psp
