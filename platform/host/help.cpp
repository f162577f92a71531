/*
 * Answers the help and version requests on stdout and turns the outcome into an exit status. The
 * help mixes fixed text with one entry for each row of the settings table, wrapped to the line
 * width, then the keys printed by the caller's callback and the place of the README. Nothing
 * checks the single prints; the answer flushes once at the end and judges the stream as a whole,
 * so all output must come before that.
 */
#include "platform/host/help.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/host/output.h"
#include "platform/host/settings.h"

namespace psp {

namespace {
constexpr size_t kWidth = 79;
}  // namespace

// Counts bytes, not characters, so text beyond ASCII wraps early. The newline at the end comes
// even for empty text.
void print_wrapped(FILE *out, const std::string &text, size_t indent, size_t at) {
    size_t column = at;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        // With column 70, a word of 8 bytes ends at 79 and stays; one of 9 would reach 80 and
        // moves down. A word standing first on its line is printed whole however long it is, since
        // breaking there would only leave an empty line.
        if (column > indent && column + 1 + word.size() > kWidth) {
            fprintf(out, "\n%*s", (int)indent, "");
            column = indent;
        } else if (column > indent) {
            fputc(' ', out);
            column++;
        } else if (column < indent) {
            // Reached only before the first word: after a break column is already at indent.
            fprintf(out, "%*s", (int)(indent - column), "");
            column = indent;
        }
        fputs(word.c_str(), out);
        column += word.size();
        start = end + 1;
    }
    fputc('\n', out);
}

namespace {

// The README: the one installed with the program, else the one of the
// source tree it was built from, else its name.
std::string readme() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path installed = (program.parent_path() / GD_INSTALLED_README).lexically_normal();
        if (std::filesystem::exists(installed, ec))
            return installed.string();
    }
    // With ec given, a failing lookup counts as not there instead of throwing.
    return std::filesystem::exists(GD_README, ec) ? GD_README : "README.md, in the program's sources";
}

void print_help(const std::string &program, void (*print_keys)(FILE *out)) {
    printf("%s, on the desktop stand-in for the console's system software.\n"
           "Every display frame it draws a random gradient-filled star, until it is\n"
           "asked to quit.\n\n",
           program.c_str());
    printf("Usage: gradientdemo [--SETTING=VALUE]...  runs the demo\n"
           "       gradientdemo --help, -h            prints this\n"
           "       gradientdemo --version             prints the version\n\n");
    printf("Settings, each a flag or a variable of the environment, read at start (a\n"
           "flag wins; unset or empty: the default):\n");
    for (const SettingInfo &s : setting_table()) {
        std::string flag = flag_name(s.name);
        printf("  %s=VALUE, %s=VALUE\n", flag.c_str(), s.name);
        // Starting at column 0 makes print_wrapped pad the first line to 6 as well.
        print_wrapped(stdout,
                      "takes " + s.accepts + "; default: " + s.fallback +
                          (s.alone ? "; " + flag + " alone is " + flag + "=" + s.alone : ""),
                      6, 0);
        print_wrapped(stdout, s.does, 6, 0);
    }
    putchar('\n');
    print_keys(stdout);
    printf("\nCtrl-C, SIGTERM or SIGHUP also quit; a second one ends the program at once.\n"
           "For example, the picture after 120 frames, as fast as it can be drawn:\n"
           "  PSP_DISPLAY=headless PSP_VBLANK=fast PSP_EXIT_AFTER=120 \\\n"
           "  PSP_SCREENSHOT=star.png gradientdemo\n"
           "or, with flags:\n"
           "  gradientdemo --display=headless --vblank=fast --exit-after=120 \\\n"
           "  --screenshot=star.png\n\n"
           "More in the README: %s\n",
           readme().c_str());
}

}  // namespace

int answer_command_line(CommandLine::Ask ask, const std::string &program, void (*print_keys)(FILE *out)) {
    if (ask == CommandLine::Ask::Version)
        printf("%s\n", program.c_str());
    else
        print_help(program, print_keys);
    // Output that went nowhere is a failure: a full disk, a closed pipe, or
    // no standard output at all.
    int error = fflush(stdout) != 0 || ferror(stdout) ? (errno ? errno : EIO) : closed_at_start(1) ? EBADF : 0;
    if (error != 0) {
        say(std::string("cannot write to stdout: ") + strerror(error));
        return 1;
    }
    return 0;
}

}  // namespace psp
