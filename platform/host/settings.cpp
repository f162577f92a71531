/*
 * Turns command-line flags and environment variables into one checked Settings value, driven by a
 * table whose rows carry their own reader and optional check. read_command_line matches arguments
 * to rows and yields a map from variable name to text. parse_settings merges that map with the
 * environment, runs the readers, then the checks, then compares the output files with each other.
 * set_settings stores the result in the one instance that settings and refused read.
 * offer_backends has to run before the first use of setting_table, which builds its rows once and
 * keeps them.
 */
#include "platform/host/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/host/output.h"
#include "platform/host/whole_file.h"
#include "platform/model/faults.h"
#include "platform/model/trace.h"

namespace psp {

namespace {

// host_rows copies these names into the table's texts, while the PSP_DISPLAY reader searches this
// list itself at each call.
std::vector<std::string> g_displays;
std::vector<SettingInfo> g_backend_rows;

// Decimal digits only: no sign, no space, nothing after them.
bool parse_long(const char *text, long lo, long hi, long &out) {
    long v = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        // Testing after each digit keeps v at most hi before the next multiplication, so a long
        // run of digits cannot overflow. With hi 1000000000 the largest v reached is 10000000009,
        // which needs a long wider than 32 bits.
        if (v > hi)
            return false;
    }
    // The low bound waits for the last digit, since 10 passes through 1 on its way. Empty text
    // leaves v at 0, which a range starting at 0 would otherwise accept. On failure out is
    // untouched.
    if (*text == '\0' || v < lo)
        return false;
    out = v;
    return true;
}

// True when s is longer than ext and ends in it, in any case.
bool ends_with(const std::string &s, const std::string &ext) {
    // Also keeps the subtraction below from wrapping round when s is the shorter one.
    if (s.size() <= ext.size())
        return false;
    std::string tail = s.substr(s.size() - ext.size());
    // Only the tail of s is lowered, so ext must be passed in lower case: "A.PNG" matches ".png".
    // The cast is needed because tolower is undefined for negative char values.
    for (char &c : tail)
        c = (char)tolower((unsigned char)c);
    return tail == ext;
}

bool known_call(const std::string &name) {
    const std::vector<std::string> &calls = failable_calls();
    // The match is byte for byte, so case counts, and so does a space left after a comma in the
    // list.
    return std::find(calls.begin(), calls.end(), name) != calls.end();
}

std::string call_list() {
    std::string s;
    for (const std::string &call : failable_calls())
        s += (s.empty() ? "" : ", ") + call;
    return s;
}

// The names, as a setting lists them: "a, b or c".
std::string display_names() {
    std::string s;
    // With three names, i = 1 takes ", " because 2 < 3, and i = 2 takes " or ". Two names give "a
    // or b", and an empty list gives an empty string.
    for (size_t i = 0; i < g_displays.size(); i++)
        s += (i == 0 ? "" : i + 1 < g_displays.size() ? ", " : " or ") + g_displays[i];
    return s;
}

// A rejected value as the error line shows it: escaped, and cut short when
// long, so that the line stays one readable line.
std::string shown(const char *value) {
    constexpr size_t kShown = 200;
    size_t size = strlen(value);
    if (size <= kShown)
        return trace_format(Str{value});
    // Cut before escaping, so no escape sequence is split in half. A value of 201 bytes shows its
    // first 200, then "... (201 bytes)".
    std::string head(value, kShown);
    return trace_format(Str{head.c_str()}) + "... (" + std::to_string(size) + " bytes)";
}

// A file written whole (the screenshot at exit, the recording) goes into
// the folder it names, under a temporary name, and then takes its name:
// checked at start, at no cost to anything, that this can work.
bool can_be_written_whole(const std::string &path, Refusal &no) {
    // Fills in the refusal and returns false, so each test below can return its result directly.
    // The detail follows the shown value in the error line, hence the leading colon.
    auto bad = [&](const std::string &why) {
        no = Refusal{"a file that can be written", ": " + why};
        return false;
    };
    // A link is written through: what counts is the file it names.
    std::filesystem::path file = write_target(path);
    // A bare name such as "shot.png" has an empty parent, which stat would reject, so it becomes
    // the current folder.
    std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    std::string where = shown(folder.c_str());
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return bad(where + ": " + strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return bad(where + " is not a folder");
    // Creating a temporary file in a folder and renaming it there takes both write and search
    // permission.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return bad(where + ": " + strerror(errno));
    // pathconf gives -1 when there is no limit or it cannot tell, and the length test is then
    // skipped. With a limit of 255, a name of 256 bytes is refused.
    long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    size_t name = file.filename().string().size();
    if (name_max > 0 && name > (size_t)name_max)
        return bad("its name is " + std::to_string(name) + " bytes, and a name in its folder is at most " +
                   std::to_string(name_max));
    // PATH_MAX counts the terminating null, so a path of exactly that length is already too long.
    if (file.string().size() >= PATH_MAX)
        return bad(strerror(ENAMETOOLONG));
    if (const char *why = not_a_file(file))
        return bad(why);
    // An existing file must be writable; a missing one is fine, but only when the reason is
    // ENOENT. Whichever call failed last set errno, so the message gives the matching cause.
    if (stat(file.c_str(), &st) == 0 ? access(file.c_str(), W_OK) != 0 : errno != ENOENT)
        return bad(strerror(errno));
    return true;
}

// The host's own rows.
std::vector<SettingInfo> host_rows() {
    // parse_settings reads the rows in this order, so of several bad values the first one here is
    // reported.
    return {
        {"PSP_DISPLAY", display_names(), "the first of " + display_names() + " that can open here",
         "where the LCD's picture goes",
         [](const char *v, Settings &s) {
             // Stored before it is judged: on false, parse_settings returns no Settings, so a bad
             // name goes no further.
             s.display = v;
             return std::find(g_displays.begin(), g_displays.end(), v) != g_displays.end();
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
         },
         [](const Settings &s, Refusal &no) { return can_be_written_whole(s.screenshot, no); }},
        {"PSP_RECORD", "a file name ending in .mkv, .mp4 or .gif", "none",
         "records every image the display latches: .mkv FFV1 (lossless), .mp4 H.264, .gif",
         [](const char *v, Settings &s) {
             s.record = v;
             return ends_with(v, ".mkv") || ends_with(v, ".mp4") || ends_with(v, ".gif");
         },
         [](const Settings &s, Refusal &no) {
             // No reader of anything but a regular file can hold the end.
             if (!can_be_written_whole(s.record, no))
                 return false;
#ifndef GD_HAVE_RECORD
             // With show_value false the line ends after this text, giving "PSP_RECORD must be
             // unset: ...". The file check above comes first, so a bad path is reported before the
             // lack of the module.
             no = Refusal{"unset: this build has no recording module (make record installs FFmpeg's libraries and builds it)",
                          "", false};
             return false;
#else
             return true;
#endif
         }},
        {"PSP_RECORD_SCALE", "a whole number from 1 to 4", "2 for .mp4, 1 for .mkv and .gif",
         "the recording's images are N times the LCD's size, each pixel a square of N x N",
         [](const char *v, Settings &s) { return read_whole(v, 1, 4, s.record_scale); }},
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
                 // For "a,b" the first round takes one character from 0, and the second, with no
                 // comma left, takes everything from 2. A trailing comma yields an empty last
                 // name, which is looked up like the others.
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
         [](const char *v, Settings &s) { return read_switch(v, s.stats); },
         nullptr, "1"},
    };
}

}  // namespace

const std::vector<SettingInfo> &setting_table() {
    // Built on the first call and never changed afterwards, so pointers to its rows, as
    // setting_named returns, stay valid.
    static const std::vector<SettingInfo> table = [] {
        std::vector<SettingInfo> rows = host_rows();
        rows.insert(rows.end(), g_backend_rows.begin(), g_backend_rows.end());
        return rows;
    }();
    return table;
}

int record_scale(const Settings &s) {
    // The reader accepts only 1 to 4, so 0 can only mean that no scale was given.
    if (s.record_scale > 0)
        return s.record_scale;
    return ends_with(s.record, ".mp4") ? 2 : 1;
}

void offer_backends(const std::vector<std::string> &names, const std::vector<SettingInfo> &rows) {
    g_displays = names;
    g_backend_rows = rows;
}

bool read_whole(const char *text, int lo, int hi, int &out) {
    long v = 0;
    // Parsed as a long and bounded by two ints, so the cast below cannot lose anything.
    if (!parse_long(text, lo, hi, v))
        return false;
    out = (int)v;
    return true;
}

bool read_switch(const char *text, bool &on) {
    // Written even when the text is refused: "2" leaves on false and returns false.
    on = !strcmp(text, "1");
    return on || !strcmp(text, "0");
}

// The pointer leads into s.given, so it lasts only while s lives and that entry is unchanged.
const char *given(const Settings &s, const char *name) {
    auto it = s.given.find(name);
    return it == s.given.end() ? nullptr : it->second.c_str();
}

std::string setting_name(const Settings &s, const char *name) {
    // With --exit-after=60 and PSP_TRACE=- in the environment, the trace is named PSP_TRACE, as it
    // was given but not as a flag. A setting given nowhere, such as the screenshot, is then named
    // --screenshot.
    bool as_flag = s.flags.count(name) || (!s.given.count(name) && !s.flags.empty());
    return as_flag ? flag_name(name) : std::string(name);
}

std::string as_given(const Settings &s, const char *name) {
    const char *v = given(s, name);
    return setting_name(s, name) + "=" + (v ? v : "");
}

namespace {

Settings &current() {
    // Built on first use, so refused also works before set_settings: with no flags recorded it
    // names the variable.
    static Settings s;
    return s;
}

const SettingInfo *setting_named(const std::string &name) {
    for (const SettingInfo &setting : setting_table())
        if (name == setting.name)
            return &setting;
    return nullptr;
}

// The error line, naming the setting as s had it given: its flag or its
// variable.
std::string refused_in(const Settings &s, const char *name, const std::string &value, const Refusal &no) {
    std::string what = no.what;
    // A default Refusal, as parse_settings passes when a reader fails, falls back on the row's own
    // wording.
    if (what.empty()) {
        if (const SettingInfo *setting = setting_named(name))
            what = setting->accepts;
    }
    std::string line = setting_name(s, name) + " must be " + what;
    return no.show_value ? line + ", not " + shown(value.c_str()) + no.detail : line;
}

}  // namespace

std::string refused(const char *name, const std::string &value, const Refusal &no) {
    return refused_in(current(), name, value, no);
}

std::string flag_name(const char *variable) {
    std::string flag = "--";
    // strncmp is non-zero when the prefix is absent, and the name is then converted whole.
    for (const char *p = strncmp(variable, "PSP_", 4) ? variable : variable + 4; *p; p++)
        flag += *p == '_' ? '-' : (char)tolower((unsigned char)*p);
    return flag;
}

std::optional<CommandLine> read_command_line(int argc, char **argv, std::string &error) {
    CommandLine line;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Caught before the table lookup, which would call these unknown flags.
        if (arg.rfind("--help=", 0) == 0 || arg.rfind("--version=", 0) == 0) {
            error = shown(argv[i]) + ": " + arg.substr(0, arg.find('=')) + " takes no value";
            return std::nullopt;
        }
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            // The first of them is the answer.
            if (line.ask == CommandLine::Ask::Run)
                line.ask = arg == "--version" ? CommandLine::Ask::Version : CommandLine::Ask::Help;
            // Reading goes on after a question, so a bad argument behind --help is still an error.
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            error = "unknown argument " + shown(argv[i]) + ": the demo takes flags only; --help lists them";
            return std::nullopt;
        }
        // Only the first '=' splits, so "--record=a=b.mkv" keeps "a=b.mkv" as its value.
        size_t equals = arg.find('=');
        std::string flag = arg.substr(0, equals);
        const SettingInfo *setting = nullptr;
        for (const SettingInfo &s : setting_table())
            if (flag == flag_name(s.name))
                setting = &s;
        if (!setting) {
            error = "unknown flag " + shown(flag.c_str()) + ": --help lists the flags";
            return std::nullopt;
        }
        if (equals == std::string::npos && !setting->alone) {
            error = flag + " needs a value, as " + flag + "=VALUE: " + setting->accepts;
            return std::nullopt;
        }
        // alone cannot be null here, as the test above has returned in that case. "--stats" thus
        // stores "1" under PSP_STATS.
        line.flags[setting->name] = equals == std::string::npos ? setting->alone : arg.substr(equals + 1);
    }
    return line;
}

std::optional<Settings> parse_settings(const std::map<std::string, std::string> &flags,
                                       const std::function<const char *(const char *)> &environment,
                                       std::string &error) {
    Settings s;
    // Filled before any value is read, because refused_in chooses between flag and variable names
    // from this set.
    for (const auto &flag : flags)
        s.flags.insert(flag.first);
    // A flag wins over the environment. Unset and empty both mean "use the
    // default".
    auto value = [&](const SettingInfo &setting) -> const char * {
        // A flag with empty text still hides the environment: "--trace=" gives nullptr here and so
        // turns off a PSP_TRACE set there.
        auto flag = flags.find(setting.name);
        const char *v = flag != flags.end() ? flag->second.c_str() : environment(setting.name);
        return v && *v ? v : nullptr;
    };
    for (const SettingInfo &setting : setting_table()) {
        const char *v = value(setting);
        // Recorded before the read: otherwise a bad PSP_VBLANK would look like a setting not given
        // and, with other flags present, be reported as --vblank.
        if (v)
            s.given[setting.name] = v;
        if (v && !setting.read(v, s)) {
            error = refused_in(s, setting.name, v, Refusal{});
            return std::nullopt;
        }
    }
    // A separate pass, so a malformed value in a late row is reported before an unusable file in
    // an early one.
    for (const SettingInfo &setting : setting_table()) {
        Refusal no;
        const char *v = value(setting);
        if (v && setting.check && !setting.check(s, no)) {
            error = refused_in(s, setting.name, v, no);
            return std::nullopt;
        }
    }
    // No two outputs in one file: the one written last would take the
    // other's place.
    const std::pair<const char *, const std::string *> outputs[] = {
        {"PSP_SCREENSHOT", &s.screenshot}, {"PSP_RECORD", &s.record}, {"PSP_TRACE", &s.trace}};
    // Starting j after i compares each pair once, and the later of the two is the one refused: a
    // trace sharing the recording's file is told to be a file other than PSP_RECORD's.
    for (size_t i = 0; i < std::size(outputs); i++)
        for (size_t j = i + 1; j < std::size(outputs); j++) {
            const std::string &a = *outputs[i].second, &b = *outputs[j].second;
            // Empty text and "-" name no file, so they are skipped before same_file is asked.
            if (a.empty() || b.empty() || a == "-" || b == "-" || !same_file(a, b))
                continue;
            error = refused_in(s, outputs[j].first, b,
                               Refusal{"a file other than " + setting_name(s, outputs[i].first) + "'s", ""});
            return std::nullopt;
        }
    return s;
}

const Settings &settings() { return current(); }
void set_settings(const Settings &s) {
    // Assigns into the same object, so references already obtained from settings see the new
    // values. The copy takes no lock and must not overlap with readers on other threads.
    current() = s;
    set_failing(s.fail);
}

}  // namespace psp
