// The program itself needs only the C and C++ run-times (and libart, built
// in): the window, the terminal and recording are modules beside it, loaded
// when chosen. A module that is missing gives one line naming the Debian
// packages to install when it was asked for, and a notice and the next
// display when it was the default's choice; one that is not the program's
// own is refused the same way, and never mapped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

struct ModuleCase {
    const char *what;
    const char *name;                  // the module's
    std::vector<std::string> env;
    int status;
    std::vector<std::string> said;     // in stderr's first line
};
void PrintTo(const ModuleCase &c, std::ostream *os) { *os << c.what; }

class WithoutModule : public ::testing::TestWithParam<ModuleCase> {};

// The program copied alone into a folder of its own, where its module is
// missing.
TEST_P(WithoutModule, SaysWhatToInstallOrFallsBack) {
    const ModuleCase &c = GetParam();
    if (under_emulator())
        GTEST_SKIP() << "the copy would run without its emulator";
    TempDir tmp;
    std::string program = tmp.path("gradientdemo");
    std::filesystem::copy_file(GD_PROGRAM, program);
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

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutModule,
    ::testing::Values(ModuleCase{"the window asked for", "window", {"PSP_DISPLAY=window", "DISPLAY=:99"}, 2,
                                 {"cannot open a window: its module does not load (", "gradientdemo-window.so",
                                  "install the Debian packages libsdl2-2.0-0 and libx11-6"}},
                      ModuleCase{"a recording", "record", {"PSP_DISPLAY=headless", "PSP_RECORD=@clip.mkv"}, 2,
                                 {"cannot record to ", "clip.mkv\": its module does not load (", "gradientdemo-record.so",
                                  "install the Debian packages libavformat59, libavcodec59, libavfilter8, libswscale6 "
                                  "and libavutil57"}},
                      ModuleCase{"the default's window", "window", {"DISPLAY=:99", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=3"},
                                 0,
                                 {"no window (its module does not load (", "install the Debian packages libsdl2-2.0-0",
                                  "), running headless"}}),
    [](const auto &info) { return "Missing" + words_name(info.param.what); });

// A folder holding a copy of the program, with its window and recording
// modules as a case makes them.
struct Beside {
    std::string dir;
    std::string module(const char *name) const { return dir + "/gradientdemo-" + name + ".so"; }
};

std::string built_module(const char *name) {
    return (std::filesystem::path(GD_PROGRAM).parent_path() / ("gradientdemo-" + std::string(name) + ".so")).string();
}

void write_bytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The module as built, with its entry record's bytes changed by change.
void changed_record(const Beside &b, const char *name, const std::function<void(std::string &record)> &change) {
    std::string bytes = read_file(built_module(name));
    ElfFile elf(built_module(name));
    std::optional<ElfSymbol> record = elf.symbol(std::string(name) == "record" ? "gd_record_code" : "gd_backend_code");
    ASSERT_TRUE(record) << name << ": no entry record";
    const ElfSection &in = elf.sections()[record->section];
    std::string part = bytes.substr(record->value - in.addr + in.offset, record->size);
    change(part);
    bytes.replace(record->value - in.addr + in.offset, record->size, part);
    write_bytes(b.module(name), bytes);
}

constexpr uid_t kNobody = 65534;

// What is found where the program looks for its modules, and why it is
// not the program's own. In the reason "@" stands for the folder, SIZE for
// the size of the module as built.
struct Foreign {
    const char *what;
    std::function<void(const Beside &b, const char *name)> make;
    const char *reason;
    bool as_root = false;  // only root can make it so
};
void PrintTo(const Foreign &c, std::ostream *os) { *os << c.what; }

void planted(const Beside &b, const char *name) { std::filesystem::copy_file(GD_PLANTED_MODULE, b.module(name)); }

// The window asked for and a recording are refused in one line with
// status 2; the default's window gives way to the next display, with the
// reason in its notice. None of the module is ever mapped: the planted
// library's constructor never runs.
class ForeignModule : public ::testing::TestWithParam<Foreign> {};

TEST_P(ForeignModule, IsRefusedBeforeItIsMapped) {
    const Foreign &c = GetParam();
    if (under_emulator())
        GTEST_SKIP() << "the copy would run without its emulator";
    if (c.as_root && geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    TempDir tmp, seen;
    Beside b{tmp.dir()};
    std::filesystem::copy_file(GD_PROGRAM, tmp.path("gradientdemo"));
    for (const char *name : {"window", "record"}) {
        c.make(b, name);
        if (HasFatalFailure())
            return;
    }
    auto refused = [&](const char *name) {
        std::string reason = c.reason;
        uintmax_t size = std::filesystem::file_size(built_module(name));
        for (auto [word, is] : {std::pair<std::string, std::string>{"@", "\"" + tmp.dir() + "\""},
                                {"SIZE-1", std::to_string(size - 1)}, {"SIZE", std::to_string(size)}})
            if (size_t at = reason.find(word); at != std::string::npos)
                reason.replace(at, word.size(), is);
        return "its module \"" + b.module(name) + "\" is refused: " + reason;
    };
    struct Run {
        std::vector<std::string> env;
        int status;
        std::string first;  // stderr's first line
    } runs[] = {
        {{"PSP_DISPLAY=window", "DISPLAY=:99"}, 2, "gradientdemo: cannot open a window: " + refused("window")},
        {{"PSP_DISPLAY=headless", "PSP_RECORD=" + tmp.path("clip.mkv")},
         2,
         "gradientdemo: cannot record to \"" + tmp.path("clip.mkv") + "\": " + refused("record")},
        {{"DISPLAY=:99", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=3"},
         0,
         "gradientdemo: no window (" + refused("window") + "), running headless"},
    };
    for (Run &r : runs) {
        r.env.push_back("GD_PLANTED=" + seen.path("mapped"));
        Exit e = Program(r.env, tmp.dir(), tmp.path("gradientdemo")).wait(30 * slowdown());
        ASSERT_TRUE(e.exited) << e.err;
        EXPECT_EQ(e.status, r.status) << e.err;
        EXPECT_EQ(e.err.substr(0, e.err.find('\n')), r.first) << e.err;
        if (r.status == 2) {
            EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(seen.path("mapped"))) << "the planted library was mapped";
    EXPECT_FALSE(std::filesystem::exists(tmp.path("clip.mkv"))) << "a refused start leaves no file";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignModule,
    ::testing::Values(
        Foreign{"not a library", [](const Beside &b, const char *name) { write_bytes(b.module(name), "text\n"); },
                "it is not a shared library of this machine"},
        // It would hold the start for as long as nobody writes to it.
        Foreign{"a FIFO", [](const Beside &b, const char *name) { mkfifo(b.module(name).c_str(), 0644); },
                "it is not a regular file"},
        Foreign{"cut short at 1000 bytes",
                [](const Beside &b, const char *name) {
                    write_bytes(b.module(name), read_file(built_module(name)).substr(0, 1000));
                },
                "it is cut short: 1000 bytes of at least SIZE"},
        Foreign{"cut short at 100000 bytes",
                [](const Beside &b, const char *name) {
                    write_bytes(b.module(name), read_file(built_module(name)).substr(0, 100000));
                },
                "it is cut short: 100000 bytes of at least SIZE"},
        Foreign{"its last byte missing",
                [](const Beside &b, const char *name) {
                    std::string bytes = read_file(built_module(name));
                    write_bytes(b.module(name), bytes.substr(0, bytes.size() - 1));
                },
                "it is cut short: SIZE-1 bytes of at least SIZE"},
        Foreign{"another build's",
                [](const Beside &b, const char *name) {
                    changed_record(b, name, [](std::string &record) { record[0] ^= 1; });
                },
                "it was built by another build of the program"},
        Foreign{"an entry record of zeros",
                [](const Beside &b, const char *name) {
                    changed_record(b, name, [](std::string &record) { record.assign(record.size(), '\0'); });
                },
                "it was built by another build of the program"},
        Foreign{"a library of someone else's", planted, "it was built by another build of the program"},
        Foreign{"others may write to it",
                [](const Beside &b, const char *name) {
                    planted(b, name);
                    chmod(b.module(name).c_str(), 0666);
                },
                "others may write to it"},
        Foreign{"its folder others may write to",
                [](const Beside &b, const char *name) {
                    planted(b, name);
                    chmod(b.dir.c_str(), 0777);
                },
                "others may write to its folder @"},
        Foreign{"another user's",
                [](const Beside &b, const char *name) {
                    planted(b, name);
                    ASSERT_EQ(chown(b.module(name).c_str(), kNobody, (gid_t)-1), 0);
                },
                "it is another user's (uid 65534)", true},
        Foreign{"its group may write to it",
                [](const Beside &b, const char *name) {
                    planted(b, name);
                    ASSERT_EQ(chown(b.module(name).c_str(), (uid_t)-1, kNobody), 0);
                    chmod(b.module(name).c_str(), 0664);
                },
                "others may write to it", true},
        // Beside a copy of the program run as root, where anyone may put a file.
        Foreign{"another user's in a sticky folder",
                [](const Beside &b, const char *name) {
                    planted(b, name);
                    ASSERT_EQ(chown(b.module(name).c_str(), kNobody, (gid_t)-1), 0);
                    chmod(b.module(name).c_str(), 0666);
                    chmod(b.dir.c_str(), 01777);
                },
                "it is another user's (uid 65534)", true},
        Foreign{"in another user's folder",
                [](const Beside &b, const char *name) {
                    planted(b, name);
                    ASSERT_EQ(chown(b.dir.c_str(), kNobody, (gid_t)-1), 0);
                },
                "its folder @ is another user's (uid 65534)", true}),
    [](const auto &info) { return words_name(info.param.what); });

// Its own modules, in a folder that anyone may add to but where only their
// owner may replace them (the sticky bit): loaded as ever.
TEST(OwnModules, LoadFromAStickyFolder) {
    if (under_emulator())
        GTEST_SKIP() << "the copy would run without its emulator";
    TempDir tmp;
    std::filesystem::copy_file(GD_PROGRAM, tmp.path("gradientdemo"));
    std::filesystem::copy_file(built_module("record"), tmp.path("gradientdemo-record.so"));
    chmod(tmp.dir().c_str(), 01777);
    Exit e = Program({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=3", "PSP_RECORD=" + tmp.path("clip.mkv")},
                     tmp.dir(), tmp.path("gradientdemo"))
                 .wait(30 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(std::filesystem::exists(tmp.path("clip.mkv"))) << e.err;
}

// Where /proc cannot be read, the program finds its folder from the path it
// was started by, and never looks for a module along the library path: one
// planted in the current folder, which LD_LIBRARY_PATH's empty entry names,
// is never mapped.
TEST(OwnModules, AreFoundWithoutProc) {
    if (under_emulator() || sanitized_build())
        GTEST_SKIP() << "the emulator and the sanitizers need /proc";
    TempDir tmp;
    std::filesystem::copy_file(GD_PLANTED_MODULE, tmp.path("gradientdemo-record.so"));
    std::string command = "mount -t tmpfs none /proc && exec env LD_LIBRARY_PATH=/usr/lib: GD_PLANTED=" +
                          shell_quoted(tmp.path("mapped")) + " " + shell_quoted(GD_PROGRAM);
    Program p({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=3", "PSP_RECORD=clip.mkv"}, tmp.dir(),
              "/usr/bin/unshare", {"--mount", "--map-root-user", "/bin/sh", "-c", command});
    Exit e = p.wait(30 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    if (e.err.find("unshare:") != std::string::npos || e.err.find("mount:") != std::string::npos)
        GTEST_SKIP() << "cannot hide /proc here: " << e.err;
    EXPECT_FALSE(std::filesystem::exists(tmp.path("mapped"))) << "a module was looked for along the library path";
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(std::filesystem::exists(tmp.path("clip.mkv"))) << e.err;
}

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
