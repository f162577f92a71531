#include "platform/backends/backend.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/ending.h"
#include "platform/host/help.h"
#include "platform/host/modules.h"
#include "platform/host/output.h"
#include "platform/host/screenshot.h"

namespace psp {

extern const Backend kWindowBackend;
extern const Backend kTerminalBackend;
extern const Backend kHeadlessBackend;

// The table: one line per backend.
const Backend *const kBackends[] = {
    &kWindowBackend,
    &kTerminalBackend,
    &kHeadlessBackend,
    nullptr,
};

namespace {

std::atomic<const Backend *> g_backend{nullptr};
std::atomic<const BackendCode *> g_code{nullptr};

// A backend open_with opened: its notice, then its own line.
const Backend *opened(const Backend *b, const BackendCode *code, const Settings &s) {
    if (b->notice)
        say(b->notice(s));
    if (code->chosen)
        code->chosen();
    return g_backend = b;
}

const Backend *named(const std::string &name) {
    for (const Backend *const *b = kBackends; *b; b++)
        if ((*b)->built && name == (*b)->name)
            return *b;
    return nullptr;
}

// Opens it with its code; the code is known while it opens, so that an end
// at once (a second Ctrl-C, a crash) undoes what open has changed.
bool open_with(const Backend &b, const BackendCode *code, const Settings &s, const char *title, std::string &why) {
    g_code = code;
    if (code->open(b, s, title, why))
        return true;
    g_code = nullptr;
    return false;
}

// Its code: built in, or loaded from its module. nullptr, with why and
// failure set, when the module does not load.
const BackendCode *code_of(const Backend &b, std::string &why, ModuleFailure &failure) {
    if (b.code)
        return b.code;
    return (const BackendCode *)load_module(b.module, kBackendSymbol, sizeof(BackendCode), b.packages, why, failure);
}

}  // namespace

Latches &listen_for_latches() {
    // Lives as long as the process: the display may still call it as the
    // process exits.
    Latches *l = new Latches;
    display_listen(l);
    return *l;
}

void unknown_key(const Backend &b, const char *name) {
    fprintf(stderr, "gradientdemo: the %s has no key named %s\n", b.name, name);
    abort();
}

std::vector<std::string> backend_names() {
    std::vector<std::string> names;
    for (const Backend *const *b = kBackends; *b; b++)
        if ((*b)->built)
            names.push_back((*b)->name);
    return names;
}

std::vector<SettingInfo> backend_settings() {
    std::vector<SettingInfo> rows;
    for (const Backend *const *b = kBackends; *b; b++)
        if ((*b)->built)
            rows.insert(rows.end(), (*b)->settings.begin(), (*b)->settings.end());
    return rows;
}

bool act_on_common_key(Action action, const char *key, const std::string &title, const uint8_t *shown,
                       std::string &said) {
    switch (action) {
    case Action::Quit:
        request_exit(key);
        return true;
    case Action::Pause:
        display_set_paused(!display_paused());
        return true;
    case Action::Step:
        display_step();
        return true;
    case Action::Save:
        said = save_picture(title, shown);
        return true;
    default:
        return false;
    }
}

std::string key_names(const KeyRow &row) {
    std::string s;
    for (size_t i = 0; i < row.keys.size(); i++)
        s += std::string(i == 0 ? "" : i + 1 < row.keys.size() ? ", " : " or ") + row.keys[i];
    return s;
}

std::string key_summary(const Backend &b) {
    std::string line = "keys:";
    const char *between = " ";
    for (const KeyRow &k : b.keys) {
        const char *word = "";
        switch (k.action) {
        case Action::Quit: word = "quit"; break;
        case Action::Save: word = "save"; break;
        case Action::Pause: word = "pause"; break;
        case Action::Step: word = "step"; break;
        case Action::Fullscreen: word = "fullscreen"; break;
        case Action::Larger: word = "larger"; break;
        case Action::Smaller: word = "smaller"; break;
        case Action::Interrupt: word = "interrupt"; break;
        case Action::Suspend: word = "suspend"; break;
        }
        line += between + std::string(k.keys[0]) + " " + word;
        between = ", ";
    }
    return line + "; --help has them all";
}

void print_keys(FILE *out, const Backend &b) {
    fprintf(out, "Keys in the %s%s:\n", b.name, b.built ? "" : " (this build has none)");
    for (const KeyRow &k : b.keys) {
        std::string keys = key_names(k);
        fprintf(out, "  %-26s", keys.c_str());
        print_wrapped(out, k.does, 28, 2 + std::max<size_t>(26, keys.size()));
    }
}

void print_all_keys(FILE *out) {
    bool first = true;
    for (const Backend *const *b = kBackends; *b; b++) {
        if ((*b)->keys.empty())
            continue;
        if (!first)
            fputc('\n', out);
        first = false;
        print_keys(out, **b);
    }
}

const Backend *backend_open(const Settings &s, const char *title, std::string &error, int &status) {
    std::string why;
    if (!s.display.empty()) {
        const Backend *b = named(s.display);
        // Asked for where it cannot work at all (no desktop, no terminal,
        // its module's libraries missing): the setting is at fault, as with
        // a bad value.
        bool usable = b->usable(why);
        ModuleFailure failure = ModuleFailure::Missing;
        const BackendCode *code = usable ? code_of(*b, why, failure) : nullptr;
        if (code && open_with(*b, code, s, title, why))
            return opened(b, code, s);
        error = "cannot open a " + s.display + ": " + why;
        status = code || (usable && failure == ModuleFailure::Failed) ? 1 : 2;
        return nullptr;
    }
    // The default: the first backend that opens. The notice says why the
    // first choice was not used, and why any backend usable here failed.
    std::string notice;
    for (const Backend *const *b = kBackends; *b; b++) {
        if (!(*b)->built)
            continue;
        bool usable = (*b)->usable(why);
        ModuleFailure failure = ModuleFailure::Missing;
        const BackendCode *code = usable ? code_of(**b, why, failure) : nullptr;
        if (code && open_with(**b, code, s, title, why)) {
            if (!notice.empty())
                say(notice + (*b)->running);
            return opened(*b, code, s);
        }
        if (usable || notice.empty())
            notice += std::string("no ") + (*b)->name + " (" + why + "), ";
        why.clear();
    }
    error = "no display can be opened: " + notice;
    status = 1;
    error.resize(error.size() - 2);
    return nullptr;
}

void backend_run() { g_code.load()->run(); }

bool backend_leak_checkable() {
    const BackendCode *c = g_code;
    return c == nullptr || c->leak_checkable;
}

void backend_abandon() {
    const BackendCode *c = g_code;
    if (c && c->abandon)
        c->abandon();
}

// The backend stays known after close: a second Ctrl-C during or after it
// still abandons it.
void backend_close() {
    static std::atomic<bool> closed{false};
    const BackendCode *c = g_code;
    if (c && !closed.exchange(true))
        c->close();
}

}  // namespace psp
