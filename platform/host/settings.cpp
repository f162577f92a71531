#include "platform/host/settings.h"

#include <cctype>
#include <cstring>

#include "platform/backends/backend.h"
#include "platform/model/trace.h"

namespace psp {

const char *const kFailableCalls[] = {
    "sceKernelCreateThread", "sceKernelStartThread", "sceKernelCreateCallback",
    "sceKernelRegisterExitCallback", "sceKernelSleepThreadCB", "sceDisplaySetMode",
    "sceDisplaySetFrameBuf", nullptr,
};

namespace {

// Decimal digits only: no sign, no space, nothing after them.
bool parse_long(const char *text, long lo, long hi, long &out) {
    long v = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > hi)
            return false;
    }
    if (*text == '\0' || v < lo)
        return false;
    out = v;
    return true;
}

// True when s is longer than ext and ends in it, in any case.
bool ends_with(const std::string &s, const std::string &ext) {
    if (s.size() <= ext.size())
        return false;
    std::string tail = s.substr(s.size() - ext.size());
    for (char &c : tail)
        c = (char)tolower((unsigned char)c);
    return tail == ext;
}

bool known_call(const std::string &name) {
    for (const char *const *p = kFailableCalls; *p; p++)
        if (name == *p)
            return true;
    return false;
}

std::string call_list() {
    std::string s;
    for (const char *const *p = kFailableCalls; *p; p++)
        s += std::string(s.empty() ? "" : ", ") + *p;
    return s;
}

// A rejected value as the error line shows it: escaped, and cut short when
// long, so that the line stays one readable line.
std::string shown(const char *value) {
    constexpr size_t kShown = 200;
    size_t size = strlen(value);
    if (size <= kShown)
        return trace_format(Str{value});
    std::string head(value, kShown);
    return trace_format(Str{head.c_str()}) + "... (" + std::to_string(size) + " bytes)";
}

}  // namespace

const std::vector<SettingInfo> &setting_table() {
    static const std::vector<SettingInfo> table = {
        {"PSP_DISPLAY", backend_names(), "the first of " + backend_names() + " that can open here",
         "where the LCD's picture goes",
         [](const char *v, Settings &s) {
             s.display = v;
             return backend_named(v) != nullptr;
         }},
        {"PSP_VBLANK", "real or fast", "real",
         "real: 59.94 Hz (60000/1001) on absolute deadlines; fast: a vblank comes as soon as the program waits "
         "for it",
         [](const char *v, Settings &s) {
             if (!strcmp(v, "real"))
                 s.vblank = VblankKind::Real;
             else if (!strcmp(v, "fast"))
                 s.vblank = VblankKind::Fast;
             else
                 return false;
             return true;
         }},
        {"PSP_EXIT_AFTER", "a whole number of vblanks from 1 to 1000000000", "never",
         "raises the exit request at the N-th vblank wait",
         [](const char *v, Settings &s) { return parse_long(v, 1, 1000000000, s.exit_after); }},
        {"PSP_SCREENSHOT", "a file name ending in .png", "none",
         "at exit, writes the image the display showed last (480 x 272, 8-bit RGB)",
         [](const char *v, Settings &s) {
             s.screenshot = v;
             return ends_with(v, ".png");
         }},
        {"PSP_RECORD", "a file name ending in .mkv, .mp4 or .gif", "none",
         "records every image the display latches: .mkv FFV1 (lossless), .mp4 H.264, .gif",
         [](const char *v, Settings &s) {
             s.record = v;
             return ends_with(v, ".mkv") || ends_with(v, ".mp4") || ends_with(v, ".gif");
         }},
        {"PSP_TRACE", "- (stderr) or a file that can be written", "none", "writes one line per console call",
         [](const char *v, Settings &s) {
             s.trace = v;
             return true;
         }},
        {"PSP_FAIL", "a comma-separated list of " + call_list(), "none",
         "those calls fail with the console's error, to try failure paths",
         [](const char *v, Settings &s) {
             std::string list = v;
             for (size_t start = 0;;) {
                 size_t comma = list.find(',', start);
                 std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
                 if (!known_call(name))
                     return false;
                 s.fail.insert(name);
                 if (comma == std::string::npos)
                     return true;
                 start = comma + 1;
             }
         }},
        {"PSP_STATS", "1 or 0", "0",
         "1: at exit, one line on stderr: frames shown, the time they took, fps, vblanks missed, frame time "
         "median, 99th percentile and maximum",
         [](const char *v, Settings &s) {
             s.stats = !strcmp(v, "1");
             return s.stats || !strcmp(v, "0");
         }},
        {"PSP_SCALE", "a whole number from 1 to 8", std::to_string(Settings{}.scale),
         "the window's integer scale at start, or the largest that fits the desktop when that is less",
         [](const char *v, Settings &s) {
             long scale = 0;
             if (!parse_long(v, 1, 8, scale))
                 return false;
             s.scale = (int)scale;
             return true;
         }},
    };
    return table;
}

std::optional<Settings> parse_settings(const std::function<const char *(const char *)> &lookup,
                                       std::string &error) {
    Settings s;
    for (const SettingInfo &setting : setting_table()) {
        // Unset and empty both mean "use the default".
        const char *v = lookup(setting.name);
        if (!v || !*v)
            continue;
        if (!setting.read(v, s)) {
            error = std::string(setting.name) + " must be " + setting.accepts + ", not " + shown(v);
            return std::nullopt;
        }
    }
    return s;
}

namespace {
Settings &current() {
    static Settings s;
    return s;
}
}  // namespace

const Settings &settings() { return current(); }
void set_settings(const Settings &s) { current() = s; }

bool failing(const char *call) { return current().fail.count(call) != 0; }

}  // namespace psp
