// The stand-in's settings, read once at start from PSP_* environment
// variables and from flags of the same names (PSP_EXIT_AFTER is also
// --exit-after). Each is one row of the table: how its value is read and
// bounded, what is checked of the file it names, and how --help and its
// errors describe it. The table is the host's rows and those of each
// backend the build has, which reads its own values from what was given.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace psp {

enum class VblankKind { Real, Fast };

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
    // Every setting given, by its variable's name: its value, the flag's
    // where both were given.
    std::map<std::string, std::string> given;
    std::set<std::string> flags;  // the variables given as flags, which lines name so
};

// A setting's value as given, or nullptr when it was not given.
const char *given(const Settings &s, const char *name);
// A setting's name for a line to the user, in the form the settings were
// given in: its flag ("--scale") when it was given as one, or when it was
// not given and flags were, else its variable ("PSP_SCALE").
std::string setting_name(const Settings &s, const char *name);
// A setting given, as the user gave it: "--scale=3" or "PSP_SCALE=3".
std::string as_given(const Settings &s, const char *name);

// Reads decimal digits only (no sign, no space, nothing after them) as a
// whole number from lo to hi; false when the text is anything else.
bool read_whole(const char *text, int lo, int hi, int &out);
// Reads a switch: "1" is on, "0" off; false when the text is anything else.
bool read_switch(const char *text, bool &on);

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
    // What its flag given alone stands for ("--stats" for "--stats=1"), or
    // nullptr: the flag needs a value.
    const char *alone = nullptr;
};

// What the backends this build has bring to the table, given by startup
// before it is first used: their names, which PSP_DISPLAY takes, in the
// order the default tries them, and their settings' rows.
void offer_backends(const std::vector<std::string> &names, const std::vector<SettingInfo> &rows);

// Every setting, in the order --help lists them: the host's, then the
// backends'.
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
