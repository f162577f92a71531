// Host display backends, as one table (backend.cpp). Each backend is one
// folder holding its entry: its name, whether it can open here, its keys,
// its settings and where its code is, built in or in a module of its own
// that is loaded only when the backend is chosen. Adding one means its
// folder (entry.cpp, its code, backend.cmake) and its line in the table;
// the README documents its keys and settings, as --help lists them.
// PSP_DISPLAY names a backend; unset, the first in the table that opens
// here is used.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/settings.h"
#include "platform/model/display.h"

namespace psp {

// What a key does.
enum class Action { Quit, Save, Pause, Step, Fullscreen, Larger, Smaller, Interrupt, Suspend };

// A backend's keys for one action, by name: "q", "Esc", "Space", ".",
// "Right", "F12", "Alt+Enter", "Keypad +", "Ctrl-C". --help lists them;
// the backend finds each name in its own key codes.
struct KeyRow {
    std::vector<const char *> keys;
    Action action;
    const char *does;
};

struct Backend;

// A backend's ear on the display: whether an image was latched since the
// loop last asked, told by reading a flag, without the display's lock.
class Latches : public DisplayListener {
public:
    void latched(const uint8_t *, int64_t) override { fresh_.store(true, std::memory_order_release); }
    bool take() { return fresh_.exchange(false, std::memory_order_acq_rel); }

private:
    std::atomic<bool> fresh_{false};
};
// Starts listening; for the rest of the process.
Latches &listen_for_latches();

// A key name with the codes a backend knows it by (SDL's and X's, the bytes
// a terminal sends), and a code bound to what its row does.
template <typename Code>
struct NamedKey {
    const char *name;
    std::vector<Code> codes;
};
template <typename Code>
struct BoundKey {
    Code code;
    Action action;
    const char *name;  // the row's name of the key: the exit request's reason, for Quit
};

// Binds the backend's rows to its own codes, from its table of named keys.
// A name missing from the table is a slip of the stand-in's own, caught as
// the backend opens.
[[noreturn]] void unknown_key(const Backend &b, const char *name);
template <typename Code, size_t N>
std::vector<BoundKey<Code>> bind_keys(const Backend &b, const NamedKey<Code> (&named)[N]);

// A backend's code: built into the program, or the one symbol its module
// exports (kBackendSymbol).
struct BackendCode {
    // The build the module was made by (GD_BUILD_ID, modules.h): the
    // program loads only its own build's. 0 when built in.
    uint64_t build = 0;
    // Opens the backend. False, with why set, when it cannot be opened.
    bool (*open)(const Backend &self, const Settings &s, const char *title, std::string &why);
    // Runs on the process's first thread for the rest of the program; does
    // not return.
    void (*run)();
    // Called once as the program ends, from any thread.
    void (*close)();
    // Called instead of close when the process ends at once (a second
    // Ctrl-C, a fatal signal), from any thread or a signal handler: undoes
    // at once what the backend changed outside the process. May be nullptr.
    void (*abandon)();
    // Whether the leak checker can stop and scan the threads of the libraries
    // it loads. SDL's dynamically loaded display libraries make its scan
    // crash now and then.
    bool leak_checkable;
    // Says what the backend chose as it opened (the terminal's picture and
    // why), after the start-up notice. May be nullptr.
    void (*chosen)() = nullptr;
};
constexpr const char *kBackendSymbol = "gd_backend_code";

struct Backend {
    const char *name;
    // Whether this build has it: PSP_DISPLAY names only those.
    bool built;
    // What the start-up notice says when this backend is the default's
    // fallback, e.g. "running headless".
    const char *running;
    // The line the start-up prints whenever this backend is used, given the
    // settings, or nullptr for none.
    std::string (*notice)(const Settings &s);
    // Whether the backend can open here at all (a display, a terminal).
    // False, with why set, when not. Cheap, loads nothing, changes nothing.
    bool (*usable)(std::string &why);
    // Its module, "gradientdemo-NAME.so" beside the program, with the Debian
    // packages of the libraries it needs; nullptr when built in.
    const char *module;
    const char *packages;
    // Built in: its code. Else found in its module as it opens.
    const BackendCode *code;
    std::vector<KeyRow> keys;
    // Its own settings' rows, in the table after the host's; it reads their
    // values from what was given (given(), in settings.h).
    std::vector<SettingInfo> settings = {};
};

template <typename Code, size_t N>
std::vector<BoundKey<Code>> bind_keys(const Backend &b, const NamedKey<Code> (&named)[N]) {
    std::vector<BoundKey<Code>> keys;
    for (const KeyRow &row : b.keys)
        for (const char *name : row.keys) {
            const NamedKey<Code> *found = nullptr;
            for (const NamedKey<Code> &n : named)
                if (std::string(n.name) == name)
                    found = &n;
            if (!found)
                unknown_key(b, name);
            for (const Code &code : found->codes)
                keys.push_back(BoundKey<Code>{code, row.action, name});
        }
    return keys;
}

// Every backend known, in the order the default tries them; ends with
// nullptr. Those not built are listed for their keys only.
extern const Backend *const kBackends[];

// The names of the backends this build has, in the table's order, and
// their settings' rows.
std::vector<std::string> backend_names();
std::vector<SettingInfo> backend_settings();

// The keys every backend has, written once: Quit raises the exit request
// (key names it), Pause pauses or resumes the display, Step lets one frame
// through while paused, Save saves shown, the picture shown, under the
// title and sets said to the line that tells where it went. False for any
// other action: the backend's own.
bool act_on_common_key(Action action, const char *key, const std::string &title, const uint8_t *shown,
                       std::string &said);

// Prints each backend's keys, with what each does, as --help lists them.
void print_keys(FILE *out, const Backend &b);
void print_all_keys(FILE *out);
// The names of a row's keys as --help shows them: "q or Esc".
std::string key_names(const KeyRow &row);
// A backend's keys in one line, the first of each row with a word for what
// it does: "keys: q quit, Space pause, ...; --help has them all".
std::string key_summary(const Backend &b);

// Opens the backend PSP_DISPLAY names, or the default, and prints the
// start-up notice. On failure returns nullptr with error set to one line
// and status to the exit status: 2 when PSP_DISPLAY names a backend that
// cannot work here or whose module is missing or refused, 1 when the system
// could not load its module or one that could work failed to open.
const Backend *backend_open(const Settings &s, const char *title, std::string &error, int &status);

// The backend in use, for the end of the program.
void backend_run();
void backend_close();
void backend_abandon();
bool backend_leak_checkable();

}  // namespace psp
