// The stand-in's own settings, read once at start from PSP_* environment
// variables and from flags of the same names (PSP_EXIT_AFTER is also
// --exit-after). Each is one row of the table: how its value is read and
// bounded, what is checked of the file it names, and how --help and its
// errors describe it.
#pragma once

#include <functional>
#include <map>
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
    std::set<std::string> flags;  // the variables given as flags, which errors name so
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

// A setting's flag: its variable's name without PSP_, in lower case, with
// '-' for '_' ("--exit-after" for PSP_EXIT_AFTER).
std::string flag_name(const char *variable);

// What the command line asks: the flags of settings (--exit-after=60), or
// --help, -h or --version.
struct CommandLine {
    enum class Ask { Run, Help, Version } ask = Ask::Run;
    std::map<std::string, std::string> flags;  // variable's name -> value; the last flag wins
};
// Reads argv[1..argc). Anything else (an unknown flag, a flag without
// "=value", an argument that is no flag) returns nothing, with error set to
// one line that names it.
std::optional<CommandLine> read_command_line(int argc, char **argv, std::string &error);

// Reads the settings from the flags, else from the environment (getenv in
// the program), then checks them. On a bad value, returns nothing and sets
// error to one line naming the flag or variable and what it accepts.
std::optional<Settings> parse_settings(const std::map<std::string, std::string> &flags,
                                       const std::function<const char *(const char *)> &environment,
                                       std::string &error);

// The error line for a value refused after the settings were read (by a
// part that loads or opens what it names): it names the setting as it was
// given, flag or variable.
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
