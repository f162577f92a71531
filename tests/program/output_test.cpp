// A failed write is never reported as success, and hostile environments
// (full disks, closed pipes, resource limits, closed standard descriptors)
// give one clear line and a non-zero status, never an abort or a silent death.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/disk.h"
#include "tests/support/png.h"
#include "tests/support/run.h"

using namespace testing_support;

namespace {

size_t count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

const std::vector<std::string> kRun = {"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=30"};

std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string> &more) {
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// Headless, nothing shows the picture: the start notice points to the
// screenshot, in the form the settings were given in, unless something is
// kept already.
struct NoticeCase {
    const char *name;
    std::vector<std::string> env, args;
    bool hint;
};
void PrintTo(const NoticeCase &c, std::ostream *os) { *os << c.name; }

class HeadlessNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(HeadlessNotice, PointsToTheScreenshotOnlyWhenNothingIsKept) {
    const NoticeCase &c = GetParam();
    TempDir tmp;
    // "@" stands for the test's folder.
    auto in_tmp = [&](std::vector<std::string> v) {
        for (std::string &s : v)
            if (size_t at = s.find('@'); at != std::string::npos)
                s.replace(at, 1, tmp.dir());
        return v;
    };
    Program p(with({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=2"}, in_tmp(c.env)), "", "",
              in_tmp(c.args));
    Exit e = p.wait(30 * slowdown());
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    std::string notice = "gradientdemo: headless display: Ctrl-C quits";
    if (c.hint)
        notice += c.args.empty() ? "; set PSP_SCREENSHOT=FILE.png to keep the last picture"
                                 : "; add --screenshot=FILE.png to keep the last picture";
    EXPECT_EQ(e.err.substr(0, e.err.find('\n') + 1), notice + "\n") << e.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadlessNotice,
                         ::testing::Values(NoticeCase{"NothingKept", {}, {}, true},
                                           NoticeCase{"NothingKeptWithFlags", {}, {"--stats=1"}, true},
                                           NoticeCase{"Screenshot", {"PSP_SCREENSHOT=@/shot.png"}, {}, false},
                                           NoticeCase{"Trace", {"PSP_TRACE=@/trace.txt"}, {}, false},
                                           NoticeCase{"TraceFlag", {}, {"--trace=@/trace.txt"}, false}
#ifdef GD_HAVE_RECORD
                                           ,
                                           NoticeCase{"Recording", {"PSP_RECORD=@/clip.mkv"}, {}, false}
#endif
                                           ),
                         [](const auto &info) { return std::string(info.param.name); });

// The trace fails part-way: status 1, the screenshot still written, and one
// line that says why, once.
struct TraceCase {
    const char *name;
    const char *trace;  // where the trace goes; "disk": a full tmpfs
    const char *why;
};
void PrintTo(const TraceCase &c, std::ostream *os) { *os << c.name; }
class FailedTrace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(FailedTrace, IsReportedOnceAtExitWithStatusOne) {
    TempDir tmp;
    std::string trace = GetParam().trace;
    SmallDisk disk(tmp.path("disk"), "8k");
    if (trace == "disk") {
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here";
        disk.fill();
        trace = tmp.path("disk/trace.txt");
    }
    Exit e = run_program(with(kRun, {"PSP_TRACE=" + trace, "PSP_SCREENSHOT=" + tmp.path("shot.png")}), 60);
    ASSERT_TRUE(e.exited) << "killed by signal " << e.status << "\n" << e.err;
    EXPECT_EQ(e.status, 1) << e.err;
    EXPECT_EQ(count(e.err, "cannot write the trace to \"" + trace + "\": " + GetParam().why + "\n"), 1u) << e.err;
    Png shot;
    EXPECT_TRUE(read_png(tmp.path("shot.png"), shot)) << e.err;
}

INSTANTIATE_TEST_SUITE_P(Each, FailedTrace,
                         ::testing::Values(TraceCase{"DevFull", "/dev/full", "No space left on device"},
                                           TraceCase{"FullDisk", "disk", "No space left on device"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Standard error is a pipe whose reader has gone (`2>&1 | head -1`): the
// trace there fails like any write, never by SIGPIPE.
TEST(FailedTrace, OnAClosedPipeIsAFailedWrite) {
    TempDir tmp;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);
    Exit e = run_program(with(kRun, {"PSP_TRACE=-", "PSP_SCREENSHOT=" + tmp.path("shot.png")}), 60, "", "",
                         Start{{{2, fds[1]}}, {}, {}});
    close(fds[1]);
    ASSERT_TRUE(e.exited) << "killed by signal " << e.status;
    EXPECT_EQ(e.status, 1);
    Png shot;
    EXPECT_TRUE(read_png(tmp.path("shot.png"), shot));
}

// A terminal that is read takes the whole trace.
TEST(Trace, OnATerminalIsWrittenWhole) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
            got.append(buf, (size_t)n);
    });
    Exit e = run_program(with(kRun, {std::string("PSP_TRACE=") + name}), 60);
    close(slave);
    reader.join();
    close(master);
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    // The 30th wait raises the exit request and never returns.
    EXPECT_EQ(count(got, "user_main sceDisplayWaitVblankStart() = 0"), 29u);
    EXPECT_NE(got.find("update_thread sceKernelExitGame()"), std::string::npos);
}

// The screenshot cannot be written: status 1, one line with the reason, and
// no file left in the folder, not even a part of one.
TEST(Screenshot, OnAFullDiskLeavesNoFileAndFailsTheExit) {
    TempDir tmp;
    SmallDisk disk(tmp.path("disk"), "64k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // The folder can be written, so the check at start passes.
    disk.fill();
    Exit full = run_program(with(kRun, {"PSP_SCREENSHOT=" + tmp.path("disk/shot.png")}), 60);
    ASSERT_TRUE(full.exited) << full.err;
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_EQ(count(full.err, "cannot write the screenshot to \"" + tmp.path("disk/shot.png") +
                                  "\": No space left on device\n"),
              1u)
        << full.err;
    EXPECT_EQ(files_in(tmp.path("disk")), std::vector<std::string>{"filler"});
}

// The answer to --help or --version that cannot be written is a failure:
// status 1 and one line that says why.
TEST(Help, ThatCannotBeWrittenFailsWithStatusOne) {
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);
    struct Case {
        const char *name;
        Start start;
        const char *why;
    } cases[] = {
        {"a full disk", {{{1, full}}, {}, {}}, "No space left on device"},
        {"a closed pipe", {{{1, fds[1]}}, {}, {}}, "Broken pipe"},
        {"no standard output", {{}, {1}, {}}, "Bad file descriptor"},
    };
    for (const Case &c : cases)
        for (const char *arg : {"--help", "--version"}) {
            Program p({}, "", "", {arg}, "", c.start);
            Exit e = p.wait(30);
            ASSERT_TRUE(e.exited) << c.name << " " << arg << ": killed by signal " << e.status;
            EXPECT_EQ(e.status, 1) << c.name << " " << arg;
            EXPECT_EQ(e.err, std::string("gradientdemo: cannot write to stdout: ") + c.why + "\n") << c.name;
        }
    close(full);
    close(fds[1]);
}

// The screenshot replaces a file in place: through a link, which stays, and
// keeping the file's permissions.
TEST(Screenshot, ReplacesAFileThroughALinkKeepingItsMode) {
    TempDir tmp;
    std::filesystem::create_directory(tmp.path("real"));
    FILE *f = fopen(tmp.path("real/shot.png").c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    chmod(tmp.path("real/shot.png").c_str(), 0600);
    std::filesystem::create_symlink("real/shot.png", tmp.path("link.png"));
    Exit e = run_program(with(kRun, {"PSP_SCREENSHOT=" + tmp.path("link.png")}), 60);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.path("link.png")));
    Png shot;
    EXPECT_TRUE(read_png(tmp.path("real/shot.png"), shot));
    struct stat st;
    ASSERT_EQ(stat(tmp.path("real/shot.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(files_in(tmp.path("real")), std::vector<std::string>{"shot.png"});
}

// Names up to the longest a folder takes are written; longer ones are
// refused at start in one short line, where the run went on to fail at exit.
TEST(Outputs, NamesUpToTheLongestAFolderTakes) {
    TempDir tmp;
    struct Case {
        std::string setting, name;
        int status;
    } cases[] = {
        {"PSP_SCREENSHOT", std::string(246, 'a') + ".png", 0},
        {"PSP_SCREENSHOT", std::string(251, 'b') + ".png", 0},
        {"PSP_SCREENSHOT", std::string(252, 'c') + ".png", 2},
        {"PSP_SCREENSHOT", std::string(130000, 'd') + ".png", 2},
#ifdef GD_HAVE_RECORD
        {"PSP_RECORD", std::string(251, 'e') + ".mkv", 0},
        {"PSP_RECORD", std::string(252, 'f') + ".mkv", 2},
#endif
    };
    size_t written = 0;
    for (const Case &c : cases) {
        written += c.status == 0;
        Exit e = run_program(with(kRun, {c.setting + "=" + tmp.path(c.name)}), 30 * slowdown());
        ASSERT_TRUE(e.exited) << e.err.substr(0, 300);
        EXPECT_EQ(e.status, c.status) << e.err.substr(0, 300);
        EXPECT_EQ(std::filesystem::exists(tmp.path(c.name.substr(0, 255))), c.status == 0) << c.name.size();
        if (c.status == 2) {
            EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err.substr(0, 300);
            EXPECT_LT(e.err.size(), 500u) << e.err.substr(0, 300);
        }
    }
    EXPECT_EQ(files_in(tmp.dir()).size(), written) << "a temporary file is left";
}

// A link to a file not there yet is written through, as a plain write
// would: the file it names is made, and the link stays. A link into a
// missing folder, or a loop of links, is refused at start.
TEST(Outputs, ThroughALinkToNoFileMakeTheFileItNames) {
    TempDir tmp;
    std::filesystem::create_directory(tmp.path("real"));
    std::filesystem::create_symlink("real/shot.png", tmp.path("shot.png"));
    std::filesystem::create_symlink(tmp.path("real/clip.mkv"), tmp.path("clip.mkv"));
    std::filesystem::create_symlink("none/shot.png", tmp.path("nowhere.png"));
    std::filesystem::create_symlink("loop.png", tmp.path("loop.png"));
    std::vector<std::string> made = {"PSP_SCREENSHOT=" + tmp.path("shot.png")};
#ifdef GD_HAVE_RECORD
    made.push_back("PSP_RECORD=" + tmp.path("clip.mkv"));
#endif
    Exit e = run_program(with(kRun, made), 30 * slowdown());
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    Png shot;
    EXPECT_TRUE(read_png(tmp.path("real/shot.png"), shot)) << e.err;
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.path("shot.png")));
#ifdef GD_HAVE_RECORD
    EXPECT_GT(std::filesystem::file_size(tmp.path("real/clip.mkv")), 0u);
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.path("clip.mkv")));
    EXPECT_EQ(files_in(tmp.path("real")), (std::vector<std::string>{"clip.mkv", "shot.png"}));
#endif
    for (const char *name : {"nowhere.png", "loop.png"}) {
        Exit refused = run_program(with(kRun, {"PSP_SCREENSHOT=" + tmp.path(name)}), 30 * slowdown());
        ASSERT_TRUE(refused.exited) << refused.err;
        EXPECT_EQ(refused.status, 2) << name << ": " << refused.err;
    }
}

// Outputs are checked at start: one line and status 2 before anything runs.
TEST(Outputs, ThatCannotWorkStopTheProgramAtStart) {
    TempDir tmp;
    mkfifo(tmp.path("fifo").c_str(), 0600);
    mkfifo(tmp.path("fifo.png").c_str(), 0600);
    mkfifo(tmp.path("fifo.mkv").c_str(), 0600);
    std::filesystem::create_directory(tmp.path("folder.png"));
    struct Case {
        std::string setting, says;
    } cases[] = {
        {"PSP_TRACE=" + tmp.path("fifo"), "it is a FIFO that no process reads"},
        {"PSP_TRACE=" + tmp.dir(), "Is a directory"},
        {"PSP_SCREENSHOT=" + tmp.path("fifo.png"), "it is not a regular file"},
        {"PSP_SCREENSHOT=" + tmp.path("folder.png"), "it is a folder"},
        {"PSP_SCREENSHOT=" + tmp.path("missing/shot.png"), "No such file or directory"},
        {"PSP_RECORD=" + tmp.path("fifo.mkv"), "it is not a regular file"},
    };
    for (const Case &c : cases) {
        Exit e = run_program(with(kRun, {c.setting}), 30);
        ASSERT_TRUE(e.exited) << c.setting;
        EXPECT_EQ(e.status, 2) << c.setting;
        EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
        EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    }
}

// A start that is refused or fails loses nothing: a trace file that was
// there keeps what it held, and one the start created is gone.
struct RefusedCase {
    const char *name;
    std::vector<std::string> env;  // "@" stands for the test's folder
    Start start;
    int status;
};
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }
class RefusedStart : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedStart, LeavesTheTraceFileAsItWas) {
    const RefusedCase &c = GetParam();
    if (under_emulator() && !c.start.limits.empty())
        GTEST_SKIP() << "the limits would be the emulator's";
    for (bool existed : {true, false}) {
        TempDir tmp;
        std::string trace = tmp.path("trace.txt");
        if (existed)
            std::ofstream(trace) << "keep\n";
        std::vector<std::string> env = c.env;
        for (std::string &v : env)
            if (size_t at = v.find('@'); at != std::string::npos)
                v.replace(at, 1, tmp.dir());
        env.push_back("PSP_TRACE=" + trace);
        Exit e = run_program(env, 30 * slowdown(), "", "", c.start);
        ASSERT_TRUE(e.exited) << e.err;
        EXPECT_EQ(e.status, c.status) << e.err;
        if (existed)
            EXPECT_EQ(read_file(trace), "keep\n") << "the trace file was emptied";
        else
            EXPECT_FALSE(std::filesystem::exists(trace)) << "a refused start left a trace file";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedStart,
                         ::testing::Values(RefusedCase{"WindowWithoutADesktop", {"PSP_DISPLAY=window"}, {}, 2},
                                           RefusedCase{"TerminalWithoutOne", {"PSP_DISPLAY=terminal"}, {}, 2},
#ifdef GD_HAVE_RECORD
                                           RefusedCase{"RecordingInAMissingFolder",
                                                       {"PSP_DISPLAY=headless", "PSP_RECORD=@/none/clip.mkv"}, {}, 2},
#endif
                                           RefusedCase{"SmallFileSizeLimit",
                                                       {"PSP_DISPLAY=headless"},
                                                       {{}, {}, {{RLIMIT_FSIZE, 200 << 10}}},
                                                       1}),
                         [](const auto &info) { return std::string(info.param.name); });

// Two outputs that name one file, however named, are refused at start: the
// one written last would take the other's place.
TEST(Outputs, InOneFileAreRefusedAtStart) {
    TempDir tmp;
    std::ofstream(tmp.path("old.png")) << "old";
    link(tmp.path("old.png").c_str(), tmp.path("hard.txt").c_str());
    std::filesystem::create_directory(tmp.path("dir"));
    std::filesystem::create_symlink("clip.mkv", tmp.path("clip.png"));
    std::filesystem::create_symlink("shot.png", tmp.path("to-shot.txt"));
    struct Case {
        std::vector<std::string> env;
        const char *says;
    } cases[] = {
        {{"PSP_SCREENSHOT=" + tmp.path("shot.png"), "PSP_TRACE=" + tmp.path("shot.png")},
         "PSP_TRACE must be a file other than PSP_SCREENSHOT's"},
        {{"PSP_SCREENSHOT=" + tmp.path("shot.png"), "PSP_TRACE=" + tmp.path("to-shot.txt")},
         "PSP_TRACE must be a file other than PSP_SCREENSHOT's"},
        {{"PSP_SCREENSHOT=" + tmp.path("old.png"), "PSP_TRACE=" + tmp.path("hard.txt")},
         "PSP_TRACE must be a file other than PSP_SCREENSHOT's"},
        {{"PSP_SCREENSHOT=" + tmp.path("dir/../shot.png"), "PSP_TRACE=" + tmp.path("shot.png")},
         "PSP_TRACE must be a file other than PSP_SCREENSHOT's"},
#ifdef GD_HAVE_RECORD
        {{"PSP_RECORD=" + tmp.path("clip.mkv"), "PSP_TRACE=" + tmp.path("clip.mkv")},
         "PSP_TRACE must be a file other than PSP_RECORD's"},
        {{"PSP_SCREENSHOT=" + tmp.path("clip.png"), "PSP_RECORD=" + tmp.path("clip.mkv")},
         "PSP_RECORD must be a file other than PSP_SCREENSHOT's"},
#endif
    };
    for (const Case &c : cases) {
        Exit e = run_program(with(kRun, c.env), 30);
        ASSERT_TRUE(e.exited) << c.says;
        EXPECT_EQ(e.status, 2) << e.err;
        EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
        EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    }
    EXPECT_EQ(read_file(tmp.path("old.png")), "old");
    EXPECT_EQ(files_in(tmp.dir()),
              (std::vector<std::string>{"clip.png", "dir", "hard.txt", "old.png", "to-shot.txt"}));
}

// Resource limits and closed descriptors: the program ends by itself with a
// clear line, or runs as usual, and its lines never go into its own files.
struct Hostile {
    const char *name;
    Start start;
    int status;
    const char *says;  // part of the one line, or "" when the run is as usual
};
void PrintTo(const Hostile &c, std::ostream *os) { *os << c.name; }
class HostileStart : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileStart, GivesOneClearLineOrRunsAsUsual) {
    if (under_emulator())
        GTEST_SKIP() << "the limits would be the emulator's";
    TempDir tmp;
    Exit e = run_program(with(kRun, {"PSP_TRACE=" + tmp.path("trace.txt"), "PSP_SCREENSHOT=" + tmp.path("shot.png")}),
                         60, "", "", GetParam().start);
    ASSERT_TRUE(e.exited) << "killed by signal " << e.status << "\n" << e.err;
    // A thread limit binds only users other than root.
    if (GetParam().status == 1 && GetParam().start.limits.size() == 1 &&
        GetParam().start.limits[0].first == RLIMIT_NPROC && geteuid() == 0)
        GTEST_SKIP() << "root is not held to a thread limit";
    EXPECT_EQ(e.status, GetParam().status) << e.err;
    EXPECT_NE(e.err.find(GetParam().says), std::string::npos) << e.err;
    EXPECT_EQ(read_file(tmp.path("trace.txt")).find("gradientdemo:"), std::string::npos);
    if (GetParam().status == 0) {
        Png shot;
        EXPECT_TRUE(read_png(tmp.path("shot.png"), shot));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Each, HostileStart,
    ::testing::Values(Hostile{"ClosedStdin", {{}, {0}, {}}, 0, ""}, Hostile{"ClosedStdout", {{}, {1}, {}}, 0, ""},
                      Hostile{"ClosedStderr", {{}, {2}, {}}, 0, ""},
                      Hostile{"ClosedAll", {{}, {0, 1, 2}, {}}, 0, ""},
                      Hostile{"FewFiles", {{}, {}, {{RLIMIT_NOFILE, 5}}}, 1, "Too many open files\n"},
                      Hostile{"SmallFiles", {{}, {}, {{RLIMIT_FSIZE, 1 << 20}}}, 1, "File too large\n"},
                      Hostile{"SmallStack", {{}, {}, {{RLIMIT_STACK, 64 << 10}}}, 0, ""},
                      Hostile{"FewThreads", {{}, {}, {{RLIMIT_NPROC, 1}}}, 1, "Resource temporarily unavailable\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Every address-space limit from too small to load the libraries up to
// enough: the program ends with its status and at most one line of its own
// (the outputs it kept say so too), never by a signal. (The sanitizers need far more address space.)
TEST(HostileStart, AnyAddressSpaceLimitEndsCleanly) {
    if (under_emulator() || sanitized_build())
        GTEST_SKIP() << "the limit would be the emulator's or the sanitizer's";
    for (unsigned long mb = 16; mb <= 64; mb += 2) {
        TempDir tmp;
        Exit e = run_program(with(kRun, {"PSP_SCREENSHOT=" + tmp.path("shot.png")}), 60, "", "",
                             Start{{}, {}, {{RLIMIT_AS, mb << 20}}});
        ASSERT_TRUE(e.exited) << mb << " MiB: killed by signal " << e.status << "\n" << e.err;
        if (e.status == 127)
            continue;  // the system's loader could not load the libraries
        // The notice, the one line, and the screenshot's when it was kept.
        EXPECT_LE(count(e.err, "gradientdemo: ") - count(e.err, "gradientdemo: wrote the screenshot to "), 2u)
            << mb << " MiB\n" << e.err;
        if (e.status == 0)
            EXPECT_TRUE(std::filesystem::exists(tmp.path("shot.png"))) << mb << " MiB";
        else
            EXPECT_EQ(e.status, 1) << mb << " MiB\n" << e.err;
    }
}

}  // namespace
