/*
 * Turns environment variables into a Settings value and keeps the one copy the program reads.
 * Parsing works on a local object and stops at the first bad value with an error text, so a failed
 * parse leaves the stored settings alone. Storing the result is a separate step, and the readers
 * see default settings until it happens. The table of failable call names serves both to check
 * PSP_FAIL and to word its error.
 */
#include "platform/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"

namespace psp {

// The null entry ends the list; the loops over it have no other bound.
const char *const kFailableCalls[] = {
    "sceKernelCreateThread", "sceKernelStartThread", "sceKernelCreateCallback",
    "sceKernelRegisterExitCallback", "sceKernelSleepThreadCB", "sceDisplaySetMode",
    "sceDisplaySetFrameBuf", nullptr,
};

namespace {

// Accepts a decimal number from lo to hi and leaves out untouched on failure. Since strtol stops
// at the first character it cannot use, "12x" leaves end at the x and is refused.
bool parse_long(const char *text, long lo, long hi, long &out) {
    if (*text == '\0' || *text == '+' || *text == '-')
        return false;
    // strtol reports overflow through errno and does not clear it on success, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool ends_with_png(const std::string &s) {
    // A bare ".png" has four characters and no stem, so it is refused; "A.PNG" passes because the
    // tail is compared in lower case.
    if (s.size() <= 4)
        return false;
    std::string tail = s.substr(s.size() - 4);
    for (char &c : tail)
        c = (char)tolower((unsigned char)c);
    return tail == ".png";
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

}  // namespace

// The lookup is a parameter, so values can come from something other than getenv. On failure the
// result is empty and error names the variable, what it accepts and the value given.
std::optional<Settings> parse_settings(const std::function<const char *(const char *)> &lookup,
                                       std::string &error) {
    Settings s;
    auto bad = [&](const char *var, const char *value, const std::string &accepts) {
        error = std::string(var) + " must be " + accepts + ", not \"" + value + "\"";
        return std::nullopt;
    };
    // Unset and empty both mean "use the default".
    auto get = [&](const char *var) -> const char * {
        const char *v = lookup(var);
        return v && *v ? v : nullptr;
    };

    if (const char *v = get("PSP_DISPLAY")) {
        if (!backend_named(v))
            return bad("PSP_DISPLAY", v, backend_names());
        s.display = v;
    }
    if (const char *v = get("PSP_VBLANK")) {
        if (!strcmp(v, "real"))
            s.vblank = VblankKind::Real;
        else if (!strcmp(v, "fast"))
            s.vblank = VblankKind::Fast;
        else
            return bad("PSP_VBLANK", v, "real or fast");
    }
    if (const char *v = get("PSP_EXIT_AFTER")) {
        if (!parse_long(v, 1, 1000000000, s.exit_after))
            return bad("PSP_EXIT_AFTER", v, "a whole number of vblanks from 1 to 1000000000");
    }
    if (const char *v = get("PSP_SCREENSHOT")) {
        if (!ends_with_png(v))
            return bad("PSP_SCREENSHOT", v, "a file name ending in .png");
        s.screenshot = v;
    }
    if (const char *v = get("PSP_TRACE"))
        s.trace = v;
    if (const char *v = get("PSP_FAIL")) {
        std::string list = v;
        size_t start = 0;
        // The test is <= so that an empty last name is still looked at: after "sceDisplaySetMode,"
        // start equals the size, the name is empty, and the list is refused.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!known_call(name))
                return bad("PSP_FAIL", v, "a comma-separated list of " + call_list());
            s.fail.insert(name);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    if (const char *v = get("PSP_STATS")) {
        if (!strcmp(v, "1"))
            s.stats = true;
        else if (strcmp(v, "0") != 0)
            return bad("PSP_STATS", v, "1 or 0");
    }
    if (const char *v = get("PSP_SCALE")) {
        // parse_long writes a long while the setting is an int; the limit of 8 makes the later
        // cast lossless.
        long scale = 0;
        if (!parse_long(v, 1, 8, scale))
            return bad("PSP_SCALE", v, "a whole number from 1 to 8");
        s.scale = (int)scale;
    }
    return s;
}

namespace {
// A local static is built on first use, so it does not depend on the order in which files
// initialize their globals.
Settings &current() {
    static Settings s;
    return s;
}
}  // namespace

const Settings &settings() { return current(); }
// Changes the object that references from settings() already point to, without a lock; start-up
// calls it before it creates other threads.
void set_settings(const Settings &s) { current() = s; }

bool failing(const char *call) { return current().fail.count(call) != 0; }

}  // namespace psp
