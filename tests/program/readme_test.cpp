// The README's examples that go stale as the program changes, remade from the
// program and compared with what the README shows. When one fails, remake
// the README's figures (tools/readme-figures.sh trace stats) and read the diff.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"

using testing_support::Exit;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::split_lines;
using testing_support::TempDir;

namespace {

const std::string kReadme = GD_SOURCE_DIR "/README.md";

// The indented lines of the README's block "<!-- figures: name -->", without
// their indent.
std::vector<std::string> example(const std::string &name) {
    std::istringstream in(read_file(kReadme));
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "<!-- figures: " + name + " -->")
            inside = true;
        else if (inside && line == "<!-- end figures -->")
            break;
        else if (inside && line.rfind("    ", 0) == 0)
            lines.push_back(line.substr(4));
    }
    return lines;
}

// The settings of an example's command line "$ NAME=value ... ./build/gradientdemo".
std::vector<std::string> settings_of(const std::string &command) {
    std::istringstream words(command.substr(2));
    std::vector<std::string> env;
    for (std::string w; words >> w && w.find('=') != std::string::npos;)
        env.push_back(w);
    return env;
}

// Lines by their first word (the thread, or "system"): the threads run side
// by side, so only each one's own order is the program's.
std::map<std::string, std::vector<std::string>> by_thread(const std::vector<std::string> &lines) {
    std::map<std::string, std::vector<std::string>> threads;
    for (const std::string &line : lines)
        threads[line.substr(0, line.find(' '))].push_back(line);
    return threads;
}

// Only this build's layout gives the README's addresses: the optimized
// native build that make builds.
bool addresses_as_in_the_readme() { return !testing_support::sanitized_build() && !testing_support::under_emulator(); }

}  // namespace

TEST(Readme, TraceExampleIsWhatTheProgramWrites) {
    if (!addresses_as_in_the_readme())
        GTEST_SKIP() << "the README's addresses are the optimized native build's";
    std::vector<std::string> shown = example("trace");
    ASSERT_GE(shown.size(), 3u) << "no trace example in " << kReadme;
    ASSERT_EQ(shown[0].rfind("$ ", 0), 0u) << shown[0];
    ASSERT_EQ(shown[1], "$ cat trace.txt");
    TempDir tmp;
    Exit e = testing_support::run_program(settings_of(shown[0]), 30, tmp.dir());
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    std::vector<std::string> written = read_lines(tmp.path("trace.txt"));
    EXPECT_EQ(by_thread(std::vector<std::string>(shown.begin() + 2, shown.end())), by_thread(written))
        << "the README's trace example is stale: remake it with tools/readme-figures.sh trace";
}

// Timings differ from run to run; the line's words and form do not.
TEST(Readme, StatsExampleHasTheFormOfTheProgramsLine) {
    std::vector<std::string> shown = example("stats");
    ASSERT_EQ(shown.size(), 2u) << "no stats example in " << kReadme;
    std::vector<std::string> env = settings_of(shown[0]);
    for (std::string &s : env)
        if (s.rfind("PSP_EXIT_AFTER=", 0) == 0)
            s = "PSP_EXIT_AFTER=5";  // the form, not the count, is compared
    env.push_back("PSP_VBLANK=fast");
    Exit e = testing_support::run_program(env, 30 * testing_support::slowdown());
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    auto form = [](const std::string &line) { return std::regex_replace(line, std::regex("[0-9]+(\\.[0-9]+)?"), "N"); };
    std::string line;
    for (const std::string &l : split_lines(e.err))
        if (l.find(" frames in ") != std::string::npos)
            line = l;
    EXPECT_EQ(form(shown[1]), form(line)) << "the README's stats example is stale: remake it with tools/readme-figures.sh stats";
}
