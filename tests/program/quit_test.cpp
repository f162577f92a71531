// Quitting never hangs and never loses the results: an exit callback that
// cannot run, outputs that stop taking data, signals at any moment, and the
// second signal that ends the program at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/support/disk.h"
#include "tests/support/png.h"
#include "tests/support/run.h"

using namespace testing_support;

namespace {

// How long an output that takes nothing may hold the end of the program.
constexpr double kStall = 3.0;
// How long a request waits for start-up to be done.
constexpr double kStartGraceSeconds = 2.0;
const std::string kNotice = "gradientdemo: headless display: Ctrl-C quits\n";

bool valid_shot(const std::string &path) {
    Png shot;
    return read_png(path, shot) && shot.width == 480 && shot.height == 272;
}

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// Seconds the process's threads have run on a CPU, or -1 where the kernel
// does not say.
double cpu_time_s(pid_t pid) {
    std::error_code ec;
    unsigned long long total = 0;
    bool any = false;
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        unsigned long long running = 0;
        if (FILE *f = fopen((task.path() / "schedstat").c_str(), "r")) {
            if (fscanf(f, "%llu", &running) == 1)
                total += running, any = true;
            fclose(f);
        }
    }
    return any ? total / 1e9 : -1;
}

// A pipe with one page of room, whose reader takes nothing until asked.
struct StalledPipe {
    int read_fd = -1, write_fd = -1;
    StalledPipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        read_fd = fds[0], write_fd = fds[1];
        fcntl(write_fd, F_SETPIPE_SZ, 4096);
    }
    // A FIFO at path, opened for reading without ever reading.
    explicit StalledPipe(const std::string &path) {
        mkfifo(path.c_str(), 0600);
        read_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        fcntl(read_fd, F_SETPIPE_SZ, 4096);
    }
    ~StalledPipe() {
        if (read_fd >= 0)
            close(read_fd);
        if (write_fd >= 0)
            close(write_fd);
    }
    // Fills it so that exactly room bytes are left.
    void fill(size_t room) {
        std::string filler(4096 - room, '.');
        filler.back() = '\n';
        (void)!write(write_fd, filler.data(), filler.size());
    }
    int queued() const {
        int n = 0;
        ioctl(read_fd, FIONREAD, &n);
        return n;
    }
    bool wait_full(double timeout) const {
        for (double t = 0; t < timeout; t += 0.01, sleep_s(0.01))
            if (queued() > 4096 - 100)
                return true;
        return false;
    }
};

struct SignalCase {
    const char *name;
    int sig;
};
void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }
const SignalCase kSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
auto signal_name = [](const auto &info) { return std::string(info.param.name); };

// The exit callback's thread has ended (its sleep failed): the request ends
// the program as if no callback were registered, at once.
struct Request {
    const char *name;
    int sig;  // 0: PSP_EXIT_AFTER
};
void PrintTo(const Request &c, std::ostream *os) { *os << c.name; }
class CallbackCannotRun : public ::testing::TestWithParam<Request> {};

TEST_P(CallbackCannotRun, TheRequestEndsTheProgramWithStatusZeroAndTheScreenshot) {
    TempDir tmp;
    std::vector<std::string> env = {"PSP_DISPLAY=headless", "PSP_FAIL=sceKernelSleepThreadCB", "PSP_STATS=1",
                                    "PSP_TRACE=" + tmp.path("trace.txt"), "PSP_SCREENSHOT=" + tmp.path("shot.png")};
    if (GetParam().sig == 0)
        env.push_back("PSP_EXIT_AFTER=20");
    Program p(env);
    if (GetParam().sig != 0) {
        wait_for_file_text(tmp.path("trace.txt"), "sceKernelSleepThreadCB() = ", 30);
        p.signal(GetParam().sig);
    }
    Exit e = p.wait(30 * slowdown());
    ASSERT_TRUE(e.exited) << "status " << e.status << "\n" << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(valid_shot(tmp.path("shot.png")));
    EXPECT_TRUE(has_stats_line(e.err)) << e.err;
    EXPECT_NE(read_file(tmp.path("trace.txt")).find("system exit callback cannot run: its thread has ended\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Each, CallbackCannotRun,
                         ::testing::Values(Request{"SIGINT", SIGINT}, Request{"SIGTERM", SIGTERM},
                                           Request{"SIGHUP", SIGHUP}, Request{"ExitAfter", 0}),
                         signal_name);

// The trace goes to a FIFO whose reader stopped reading: the main thread is
// held in a trace write. One signal still ends the program, once the trace
// has taken nothing for the stall limit, with the screenshot and status 1.
class StalledTrace : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StalledTrace, OneSignalEndsTheProgramAfterTheStallLimit) {
    TempDir tmp;
    StalledPipe fifo(tmp.path("fifo"));
    Program p({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_TRACE=" + tmp.path("fifo"),
               "PSP_SCREENSHOT=" + tmp.path("shot.png")});
    ASSERT_TRUE(fifo.wait_full(30 * slowdown()));
    p.signal(GetParam().sig);
    Exit e = p.wait(kStall + 15 * slowdown());
    ASSERT_TRUE(e.exited) << "status " << e.status << "\n" << e.err;
    EXPECT_EQ(e.status, 1) << e.err;
    EXPECT_NE(e.err.find("cannot write the trace to \"" + tmp.path("fifo") + "\": it took nothing for 3 s"),
              std::string::npos)
        << e.err;
    EXPECT_TRUE(valid_shot(tmp.path("shot.png")));
}

TEST_P(StalledTrace, ASecondSignalEndsTheProgramAtOnce) {
    TempDir tmp;
    StalledPipe fifo(tmp.path("fifo"));
    Program p({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_TRACE=" + tmp.path("fifo")});
    ASSERT_TRUE(fifo.wait_full(30 * slowdown()));
    p.signal(SIGTERM);
    sleep_s(0.3);
    auto start = std::chrono::steady_clock::now();
    p.signal(GetParam().sig);
    Exit e = p.wait(kStall + 15 * slowdown());
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(e.exited) << "status " << e.status << "\n" << e.err;
    EXPECT_EQ(e.status, 128 + GetParam().sig) << e.err;
    EXPECT_LT(took, kStall) << "not at once";
    EXPECT_NE(e.err.find(GetParam().sig == SIGINT ? "second Ctrl-C, quitting at once"
                                                  : std::string("second ") + GetParam().name + ", quitting at once"),
              std::string::npos)
        << e.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTrace, ::testing::ValuesIn(kSignals), signal_name);

// Standard error is a pipe that is full once the headless notice is in: the
// exit after PSP_EXIT_AFTER stalls on its own messages. A single signal in
// that time is a first signal, not a second one; two end the program at once.
// The lost line is only a notice: the exit is still a success.
struct DuringExit {
    const char *name;
    int signals;
    int status;
};
void PrintTo(const DuringExit &c, std::ostream *os) { *os << c.name; }
class SignalsDuringExit : public ::testing::TestWithParam<DuringExit> {};

TEST_P(SignalsDuringExit, OnlyASecondSignalEndsTheExitEarly) {
    TempDir tmp;
    StalledPipe err;
    err.fill(kNotice.size());
    Program p({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=5", "PSP_SCREENSHOT=" + tmp.path("shot.png")},
              "", "", {}, "", Start{{{2, err.write_fd}}, {}, {}});
    // The screenshot is in place before its line, which the pipe cannot take.
    for (int i = 0; i < 3000 && !std::filesystem::exists(tmp.path("shot.png")); i++)
        sleep_s(0.01);
    sleep_s(0.2);
    for (int i = 0; i < GetParam().signals; i++, sleep_s(0.1))
        p.signal(SIGINT);
    Exit e = p.wait(kStall + 15 * slowdown());
    ASSERT_TRUE(e.exited) << "status " << e.status;
    EXPECT_EQ(e.status, GetParam().status);
    EXPECT_TRUE(valid_shot(tmp.path("shot.png")));
    EXPECT_EQ(files_in(tmp.dir()), std::vector<std::string>{"shot.png"});
    char got[8192];
    ssize_t n = read(err.read_fd, got, sizeof got);
    EXPECT_EQ(std::string(got, n > 0 ? (size_t)n : 0).substr(4096 - kNotice.size()), kNotice)
        << "only the notice fits";
}

INSTANTIATE_TEST_SUITE_P(Each, SignalsDuringExit,
                         ::testing::Values(DuringExit{"NoSignal", 0, 0}, DuringExit{"OneCtrlC", 1, 0},
                                           DuringExit{"TwoCtrlC", 2, 130}),
                         signal_name);

#ifdef GD_HAVE_WINDOW
// Start-up waits on an X server that takes the connection and never answers:
// one signal ends the program within the grace start-up has, with one line
// and 128 + its number, and leaves no file. Before, it went unserved until
// a second came.
class StartUpThatWaits : public ::testing::TestWithParam<const char *> {};

TEST_P(StartUpThatWaits, EndsOnOneSignal) {
    if (under_emulator())
        GTEST_SKIP() << "the copy would run without its emulator";
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int display = -1;
    for (int n = 90; n < 190 && display < 0; n++) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons((uint16_t)(6000 + n));
        if (bind(listener, (sockaddr *)&at, sizeof at) == 0)
            display = n;
    }
    ASSERT_GE(display, 0) << "no free X port";
    ASSERT_EQ(listen(listener, 4), 0);
    TempDir tmp;
    std::vector<std::string> env = {"DISPLAY=127.0.0.1:" + std::to_string(display),
                                    "PSP_SCREENSHOT=" + tmp.path("shot.png")};
    if (*GetParam())
        env.push_back(GetParam());
#ifdef GD_HAVE_RECORD
    env.push_back("PSP_RECORD=" + tmp.path("clip.mkv"));
#endif
    Program p(env);
    int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0) << "the window never connected";
    sleep_s(0.2);
    p.signal(SIGTERM);
    Exit e = p.wait(kStartGraceSeconds + 10);
    close(connection);
    close(listener);
    ASSERT_TRUE(e.exited) << "status " << e.status << "\n" << e.err;
    EXPECT_EQ(e.status, 128 + SIGTERM) << e.err;
    EXPECT_EQ(e.err, "gradientdemo: SIGTERM, and start-up has not finished in 2 s: quitting at once\n");
    EXPECT_TRUE(files_in(tmp.dir()).empty());
}

INSTANTIATE_TEST_SUITE_P(Displays, StartUpThatWaits, ::testing::Values("PSP_DISPLAY=window", ""),
                         [](const auto &info) { return std::string(*info.param ? "TheWindow" : "TheDefault"); });
#endif

// A signal the program starts with ignored (nohup's SIGHUP, SIGINT in a
// script's background job) stays ignored; SIGTERM still quits as usual.
class IgnoredFromTheStart : public ::testing::TestWithParam<SignalCase> {};

TEST_P(IgnoredFromTheStart, StaysIgnored) {
    if (under_emulator())
        GTEST_SKIP() << "the emulator keeps the dispositions to itself";
    TempDir tmp;
    std::string trace = tmp.path("trace.txt");
    Program p({"PSP_DISPLAY=headless", "PSP_TRACE=" + trace, "PSP_SCREENSHOT=" + tmp.path("shot.png")}, "", "", {},
              "", Start{{}, {}, {}, {GetParam().sig}});
    wait_for_file_text(trace, "sceDisplayWaitVblankStart", 30);
    p.signal(GetParam().sig);
    sleep_s(0.3);
    p.signal(SIGTERM);
    Exit e = p.wait(30 * slowdown());
    ASSERT_TRUE(e.exited) << "killed by signal " << e.status << "\n" << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(valid_shot(tmp.path("shot.png")));
    std::string t = read_file(trace);
    EXPECT_NE(t.find("system exit request (SIGTERM)\n"), std::string::npos) << t;
    EXPECT_EQ(t.find(std::string("system exit request (") + GetParam().name), std::string::npos) << t;
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredFromTheStart,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGHUP", SIGHUP}), signal_name);

// A signal at any moment from 5 ms after exec (of the program's own time on a
// CPU, as well as on the clock) gives the documented result:
// status 0, the screenshot and the stats line, never death by the signal.
// The test does not wait for the program to hold its signals: the program
// needs no more than the C and C++ run-times, so the system's loader is done
// by then. (The sanitizer builds load their run-times first: about 20 ms
// more of CPU, which a machine three times overloaded gives in 60 ms or more.)
struct Moment {
    SignalCase signal;
    double after_ms;  // after exec
};
void PrintTo(const Moment &m, std::ostream *os) { *os << m.signal.name << " at " << m.after_ms << " ms"; }
class SignalAtStart : public ::testing::TestWithParam<Moment> {};

TEST_P(SignalAtStart, IsServedAsDocumented) {
    if (under_emulator())
        GTEST_SKIP() << "the emulator's own start-up comes first";
    TempDir tmp;
    Program p({"PSP_DISPLAY=headless", "PSP_STATS=1", "PSP_TRACE=" + tmp.path("trace.txt"),
               "PSP_SCREENSHOT=" + tmp.path("shot.png")});
    double at = GetParam().after_ms / 1000.0 + (sanitized_build() ? 0.1 : 0);
    // The moment counts the time the machine gave the program, on a CPU: a
    // loaded machine can keep it waiting (for a CPU, for pages from disk)
    // for longer than its whole start takes.
    const double cpu_at = GetParam().after_ms / 1000.0 + (sanitized_build() ? 0.025 : 0);
    for (double cpu = 0; p.age() < at || (cpu >= 0 && cpu < cpu_at && p.age() < at + 10 * slowdown());) {
        sleep_s(0.0002);
        cpu = cpu_time_s(p.pid());
    }
    p.signal(GetParam().signal.sig);
    Exit e = p.wait(30 * slowdown());
    ASSERT_TRUE(e.exited) << "killed by signal " << e.status << "\n" << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(valid_shot(tmp.path("shot.png"))) << e.err;
    EXPECT_TRUE(has_stats_line(e.err)) << e.err;
    std::string trace = read_file(tmp.path("trace.txt"));
    EXPECT_NE(trace.find(std::string("system exit request (") + GetParam().signal.name + ")\n"), std::string::npos)
        << trace;
}

std::vector<Moment> moments() {
    std::vector<Moment> all;
    for (const SignalCase &s : kSignals)
        for (double ms : {5.0, 5.0, 5.0, 5.5, 6.0, 7.0, 8.0, 10.0, 13.0, 21.0, 34.0, 50.0})
            all.push_back({s, ms});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Moments, SignalAtStart, ::testing::ValuesIn(moments()), [](const auto &info) {
    return std::string(info.param.signal.name) + "_" + std::to_string((int)(info.param.after_ms * 10)) + "tenths_ms_" +
           std::to_string(info.index);
});

}  // namespace
