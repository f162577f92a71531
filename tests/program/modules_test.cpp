// The program itself needs only the C and C++ run-times (and libart, built
// in): the window, the terminal and recording are modules beside it, loaded
// when chosen. A module that is missing or does not load gives one line
// naming the Debian packages to install when it was asked for, and a notice
// and the next display when it was the default's choice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/elf.h"
#include "tests/support/names.h"
#include "tests/support/run.h"

using namespace testing_support;

namespace {

TEST(Program, NeedsOnlyTheCAndCxxRunTimes) {
    ElfFile elf(GD_PROGRAM);
    ASSERT_TRUE(elf.ok());
    std::set<std::string> allowed = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1"};
    // The sanitizers' run-times, in their builds.
    for (const char *lib : {"libasan.so.8", "libubsan.so.1", "libtsan.so.2"})
        if (sanitized_build())
            allowed.insert(lib);
    EXPECT_FALSE(elf.needed().empty());
    for (const std::string &lib : elf.needed())
        EXPECT_TRUE(allowed.count(lib)) << lib;
}

TEST(Program, HasItsModulesBesideIt) {
    std::filesystem::path folder = std::filesystem::path(GD_PROGRAM).parent_path();
    for (const char *name : {"window", "terminal", "record"}) {
        ElfFile elf((folder / ("gradientdemo-" + std::string(name) + ".so")).string());
        EXPECT_TRUE(elf.ok()) << name;
    }
}

enum class Module { Missing, Broken };

struct ModuleCase {
    const char *what;
    Module module;
    const char *name;                  // the module's
    std::vector<std::string> env;
    int status;
    std::vector<std::string> said;     // in stderr's first line
};
void PrintTo(const ModuleCase &c, std::ostream *os) { *os << c.what; }

class WithoutModule : public ::testing::TestWithParam<ModuleCase> {};

// The program copied alone into a folder of its own, where its module is
// missing or is not a shared library at all.
TEST_P(WithoutModule, SaysWhatToInstallOrFallsBack) {
    const ModuleCase &c = GetParam();
    if (under_emulator())
        GTEST_SKIP() << "the copy would run without its emulator";
    TempDir tmp;
    std::string program = tmp.path("gradientdemo");
    std::filesystem::copy_file(GD_PROGRAM, program);
    if (c.module == Module::Broken)
        std::ofstream(tmp.path("gradientdemo-" + std::string(c.name) + ".so")) << "not a shared library\n";
    std::vector<std::string> env = c.env;
    for (std::string &e : env)
        if (e.find("@") != std::string::npos)
            e.replace(e.find("@"), 1, tmp.dir() + "/");
    Exit e = Program(env, tmp.dir(), program).wait(30 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, c.status) << e.err;
    std::string first = e.err.substr(0, e.err.find('\n'));
    for (const std::string &s : c.said)
        EXPECT_NE(first.find(s), std::string::npos) << s << "\n" << e.err;
    if (c.status == 2) {
        EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
        EXPECT_FALSE(std::filesystem::exists(tmp.path("clip.mkv"))) << "a failed start leaves no file";
    }
}

std::vector<ModuleCase> module_cases() {
    std::vector<ModuleCase> all;
    for (Module m : {Module::Missing, Module::Broken}) {
        all.push_back({"the window asked for", m, "window", {"PSP_DISPLAY=window", "DISPLAY=:99"}, 2,
                       {"cannot open a window: its module does not load (", "gradientdemo-window.so",
                        "install the Debian packages libsdl2-2.0-0 and libx11-6"}});
        all.push_back({"a recording", m, "record", {"PSP_DISPLAY=headless", "PSP_RECORD=@clip.mkv"}, 2,
                       {"cannot record to ", "clip.mkv\": its module does not load (", "gradientdemo-record.so",
                        "install the Debian packages libavformat59, libavcodec59, libavfilter8, libswscale6 and "
                        "libavutil57"}});
        all.push_back({"the default's window", m, "window",
                       {"DISPLAY=:99", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=3"}, 0,
                       {"no window (its module does not load (", "install the Debian packages libsdl2-2.0-0",
                        "), running headless"}});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutModule, ::testing::ValuesIn(module_cases()), [](const auto &info) {
    return (info.param.module == Module::Missing ? "Missing" : "Broken") + words_name(info.param.what);
});

// Installed under a prefix, the program finds its modules there.
TEST(Installed, FindsItsModulesUnderItsPrefix) {
    if (under_emulator())
        GTEST_SKIP() << "installs the native build";
    TempDir tmp;
    std::string command = std::string(GD_CMAKE) + " --install " + GD_BUILD_DIR + " --prefix " + tmp.dir() + " >" +
                          tmp.path("install.txt") + " 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << read_file(tmp.path("install.txt"));
    std::string program = tmp.path("bin/gradientdemo");
    ASSERT_TRUE(std::filesystem::exists(program)) << read_file(tmp.path("install.txt"));
    Exit e = Program({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=5", "PSP_RECORD=" + tmp.path("clip.mkv"),
                      "PSP_SCREENSHOT=" + tmp.path("shot.png")},
                     tmp.dir(), program)
                 .wait(60 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_GT(std::filesystem::file_size(tmp.path("clip.mkv")), 0u) << e.err;
    EXPECT_TRUE(std::filesystem::exists(tmp.path("shot.png"))) << e.err;
    // --help names the README installed with it, not the build's sources.
    std::string readme = tmp.path("share/doc/gradientdemo/README.md");
    EXPECT_TRUE(std::filesystem::exists(readme));
    Program help({}, tmp.dir(), program, {"--help"}, tmp.path("help.txt"));
    EXPECT_EQ(help.wait(30 * slowdown()).status, 0);
    EXPECT_NE(read_file(tmp.path("help.txt")).find("More in the README: " + readme + "\n"), std::string::npos)
        << read_file(tmp.path("help.txt"));
}

}  // namespace
