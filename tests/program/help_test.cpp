// The stand-in answers --help, -h and --version before the program starts,
// and refuses any other argument but the settings' flags with one line and
// status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "tests/support/names.h"
#include "tests/support/run.h"

using namespace testing_support;

namespace {

const std::string kReadme = GD_SOURCE_DIR "/README.md";

struct Answer {
    Exit exit;
    std::string out;
};

// Runs the program with arguments and a bad setting, which a real start
// would refuse: an answer proves the program was never started.
Answer run_with(const std::vector<std::string> &args) {
    TempDir dir;
    Exit e;
    {
        Program p({"PSP_RECORD_SCALE=99", "PSP_DISPLAY=headless"}, "", "", args, dir.path("out"));
        e = p.wait(30);
    }
    return {e, read_file(dir.path("out"))};
}

struct Arguments {
    std::vector<std::string> args;
    int status;
    const char *out;  // part of stdout, or "" for none at all
};

void PrintTo(const Arguments &a, std::ostream *os) {
    for (const auto &s : a.args)
        *os << '"' << s << "\" ";
}

class CommandLine : public ::testing::TestWithParam<Arguments> {};

TEST_P(CommandLine, IsAnsweredBeforeTheProgramStarts) {
    const Arguments &a = GetParam();
    Answer r = run_with(a.args);
    ASSERT_TRUE(r.exit.exited) << r.exit.err;
    EXPECT_EQ(r.exit.status, a.status) << r.exit.err;
    if (a.status == 0) {
        EXPECT_EQ(r.exit.err, "");
        EXPECT_NE(r.out.find(a.out), std::string::npos) << r.out;
    } else {
        // One line, naming the argument refused.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.exit.err.begin(), r.exit.err.end(), '\n'), 1) << r.exit.err;
        EXPECT_NE(r.exit.err.find('"' + a.args.back() + '"'), std::string::npos) << r.exit.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(Arguments{{"--help"}, 0, "PSP_EXIT_AFTER"}, Arguments{{"-h"}, 0, "PSP_EXIT_AFTER"},
                      Arguments{{"--version"}, 0, "GRADIENTDEMO " GD_VERSION "\n"}, Arguments{{"--start"}, 2, ""},
                      Arguments{{""}, 2, ""}, Arguments{{"--help", "now"}, 2, ""}, Arguments{{"-h", "-x"}, 2, ""}),
    [](const auto &info) { return text_name(info.param.args); });

// The first cells of the README's tables whose header starts
// "| heading |", without their backquotes.
std::set<std::string> readme_table(const std::string &heading) {
    std::set<std::string> cells;
    bool in_table = false;
    for (const std::string &line : read_lines(kReadme)) {
        if (line.rfind("| " + heading + " |", 0) == 0) {
            in_table = true;
        } else if (in_table && line.rfind("|", 0) != 0) {
            in_table = false;
        } else if (in_table && line.rfind("|---", 0) != 0) {
            std::string cell = line.substr(2, line.find(" |", 2) - 2);
            cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
            cells.insert(cell);
        }
    }
    return cells;
}

TEST(Help, ListsEverySettingAndKeyTheReadmeDocumentsAndNoOther) {
    Answer r = run_with({"--help"});
    ASSERT_EQ(r.exit.status, 0) << r.exit.err;

    // Each setting in both its forms, "PSP_EXIT_AFTER or --exit-after".
    std::set<std::string> documented = readme_table("Setting");
    ASSERT_FALSE(documented.empty()) << kReadme;
    // A backend's settings are the build's only when it has the backend.
#ifndef GD_HAVE_WINDOW
    documented.erase("PSP_SCALE or --scale");
    documented.erase("PSP_FULLSCREEN or --fullscreen");
#endif
#ifndef GD_HAVE_TERMINAL
    documented.erase("PSP_TERMINAL or --terminal");
    documented.erase("PSP_TERMINAL_RATE or --terminal-rate");
#endif
    // A setting's line is its two forms alone; the next one says its default.
    std::set<std::string> listed;
    std::regex setting("\n  (--[a-z-]+)=VALUE, (PSP_[A-Z_]+)=VALUE\n      takes [^\n]*(\n      [^\n]*)*; default: ");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), setting), end; it != end; ++it) {
        std::string flag = (*it)[1], name = (*it)[2];
        // The flag is the variable's name without PSP_, in lower case, '-' for '_'.
        std::string want = "--";
        for (char c : name.substr(4))
            want += c == '_' ? '-' : (char)tolower((unsigned char)c);
        EXPECT_EQ(flag, want);
        listed.insert(name + " or " + flag);
    }
    EXPECT_EQ(listed, documented) << r.out;
    std::regex name("\\n  --[a-z-]+=VALUE, PSP_[A-Z_]+=VALUE\\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), name), std::sregex_iterator()),
              (long)listed.size())
        << "a setting without its default:\n"
        << r.out;

    // A key's line starts two spaces in, and two spaces part it from what it
    // does; the lines that go on with that start further in.
    std::set<std::string> keys_listed;
    size_t from = r.out.find("\nKeys in the "), to = r.out.find("\n\nCtrl-C, SIGTERM", from);
    ASSERT_NE(from, std::string::npos) << r.out;
    std::string keys_part = r.out.substr(from, to - from);
    std::regex key("\n  ([^ \n](?:[^\n]*?[^ \n])?)  +[^ \n]");
    for (std::sregex_iterator it(keys_part.begin(), keys_part.end(), key), end; it != end; ++it)
        keys_listed.insert((*it)[1]);
    std::set<std::string> keys = readme_table("Key");
    ASSERT_FALSE(keys.empty()) << kReadme;
    EXPECT_EQ(keys_listed, keys) << r.out;
}

TEST(Help, SaysWhereTheReadmeIs) {
    Answer r = run_with({"-h"});
    EXPECT_NE(r.out.find("README: " + kReadme + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(kReadme));
}

}  // namespace
