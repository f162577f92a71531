// The stand-in's own settings, read once from PSP_* environment variables.
#pragma once

#include <functional>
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
    std::string trace;          // empty: none; "-": stderr
    std::set<std::string> fail; // console calls that fail on purpose
    bool stats = false;
    int scale = 2;
};

// The console calls that PSP_FAIL can make fail, by name.
extern const char *const kFailableCalls[];

// One PSP_* variable: how it is read, and how --help and the error for a bad
// value describe it.
struct SettingInfo {
    const char *name;
    std::string accepts;   // "a whole number from 1 to 8": for --help and errors
    std::string fallback;  // the default, in words
    const char *does;
    // Reads a set, non-empty value into s; false when the value is bad.
    std::function<bool(const char *value, Settings &s)> read;
};

// Every setting, in the order --help lists them.
const std::vector<SettingInfo> &setting_table();

// Parses the settings from a lookup (getenv in the program). On a bad value,
// returns nothing and sets error to one line naming the variable and what it
// accepts.
std::optional<Settings> parse_settings(const std::function<const char *(const char *)> &lookup,
                                       std::string &error);

// The settings the program runs with; read by startup.
const Settings &settings();
void set_settings(const Settings &s);

// True when PSP_FAIL names this call.
bool failing(const char *call);

}  // namespace psp
