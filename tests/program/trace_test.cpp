// The call trace of a short headless run: the console calls in their order,
// with their arguments, each on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "tests/support/elf.h"
#include "tests/support/png.h"
#include "tests/support/run.h"

using namespace testing_support;

namespace {

std::vector<std::string> lines_of(const std::vector<std::string> &lines, const std::string &thread) {
    std::vector<std::string> out;
    for (const auto &l : lines)
        if (l.rfind(thread + " ", 0) == 0)
            out.push_back(l.substr(thread.size() + 1));
    return out;
}

// The address of a function in the program, which is linked at a fixed address.
std::string code_address(const char *symbol) {
    ElfFile elf(GD_PROGRAM);
    auto sym = elf.symbol(symbol);
    if (!sym)
        return "missing symbol";
    char buf[32];
    snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)sym->value);
    return buf;
}

}  // namespace

TEST(Trace, ShowsTheStartUpAndEachThreadsCallsInOrder) {
    TempDir tmp;
    // Real vblanks: with fast ones the exit request can come before
    // update_thread has registered its callback, and the program then ends
    // without it, as it rightly does.
    Exit e = run_program({"PSP_EXIT_AFTER=3", "PSP_TRACE=" + tmp.path("trace.txt")});
    ASSERT_TRUE(e.exited) << e.err;
    ASSERT_EQ(e.status, 0) << e.err;
    auto lines = read_lines(tmp.path("trace.txt"));

    std::vector<std::string> system = lines_of(lines, "system");
    std::vector<std::string> want_system = {
        "module \"GRADIENTDEMO\" version 1.1 attributes 0x1000",
        "main thread \"user_main\" attributes 0x80004000",
        "exit request (PSP_EXIT_AFTER)",
    };
    EXPECT_EQ(system, want_system);

    std::vector<std::string> want_main = {
        "sceKernelCreateThread(\"update_thread\", " + code_address("_Z14CallbackThreadjPv") + ", 17, 4000, 0, 0x0) = 2",
        "sceKernelStartThread(2, 0, 0x0) = 0",
        "sceGeEdramGetAddr() = 0x4000000",
        "sceDisplaySetMode(0, 512, 272) = 0x80000104",  // the LCD is 480 wide: invalid size
        "sceDisplaySetFrameBuf(0x44000000, 512, 3, 1) = 0",
        "sceDisplayWaitVblankStart() = 0",
        "sceDisplayWaitVblankStart() = 0",
    };
    EXPECT_EQ(lines_of(lines, "user_main"), want_main);

    std::vector<std::string> want_callback = {
        "sceKernelCreateCallback(\"Exit Callback\", " + code_address("_Z13exit_callbackiiPv") + ", 0x0) = 3",
        "sceKernelRegisterExitCallback(3) = 0",
        "sceKernelSleepThreadCB()",
        "callback(\"Exit Callback\", 1, 0, 0x0)",
        "sceKernelExitGame()",
    };
    EXPECT_EQ(lines_of(lines, "update_thread"), want_callback);
}

// Each call PSP_FAIL can fail, failed: the trace shows its error in hex and
// what the program does next, and the program runs on, draws its frames and
// ends on the exit request with status 0, with or without its callback.
struct FailedCall {
    const char *call;
    // Lines the trace holds, each thread's in this order; {thread} and
    // {callback} stand for the entries' addresses.
    std::vector<std::string> lines;
    std::vector<std::string> absent;  // parts it does not hold
    bool shown;                       // whether the display showed the frames drawn
};
void PrintTo(const FailedCall &c, std::ostream *os) { *os << c.call; }

class FailedCalls : public ::testing::TestWithParam<FailedCall> {};

TEST_P(FailedCalls, AreTracedWithTheirErrorAndTheProgramRunsOn) {
    const FailedCall &c = GetParam();
    TempDir tmp;
    // Real vblanks: the callback thread has long been asleep when the exit
    // request comes.
    Exit e = run_program({"PSP_EXIT_AFTER=20", std::string("PSP_FAIL=") + c.call,
                          "PSP_TRACE=" + tmp.path("trace.txt"), "PSP_STATS=1",
                          "PSP_SCREENSHOT=" + tmp.path("shot.png")});
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    std::vector<std::string> lines = read_lines(tmp.path("trace.txt"));
    std::string all;
    for (const auto &l : lines)
        all += l + "\n";
    // Where each thread's last line was found.
    std::map<std::string, std::vector<std::string>::iterator> found;
    for (std::string want : c.lines) {
        for (auto [name, symbol] : {std::pair{"{thread}", "_Z14CallbackThreadjPv"}, {"{callback}", "_Z13exit_callbackiiPv"}})
            if (size_t at = want.find(name); at != std::string::npos)
                want.replace(at, strlen(name), code_address(symbol));
        std::string thread = want.substr(0, want.find(' '));
        auto from = found.count(thread) ? found[thread] : lines.begin();
        auto it = std::find(from, lines.end(), want);
        ASSERT_NE(it, lines.end()) << "no line " << want << " in its place:\n" << all;
        found[thread] = it;
    }
    for (const std::string &part : c.absent)
        EXPECT_EQ(all.find(part), std::string::npos) << part << " in:\n" << all;
    EXPECT_NE(e.err.find("gradientdemo: 20 frames in"), std::string::npos) << e.err;
    Png shot;
    ASSERT_TRUE(read_png(tmp.path("shot.png"), shot));
    EXPECT_EQ(std::count(shot.pixels.begin(), shot.pixels.end(), 0) != (long)shot.pixels.size(), c.shown)
        << (c.shown ? "nothing shown" : "a picture shown without a frame buffer");
}

const char kWait[] = "user_main sceDisplayWaitVblankStart() = 0";
const char kRequest[] = "system exit request (PSP_EXIT_AFTER)";

INSTANTIATE_TEST_SUITE_P(
    Each, FailedCalls,
    ::testing::Values(
        // No callback thread: no exit callback, and the request ends the program.
        FailedCall{"sceKernelCreateThread",
                   {"user_main sceKernelCreateThread(\"update_thread\", {thread}, 17, 4000, 0, 0x0) = 0x80020190", kWait,
                    kRequest},
                   {"sceKernelStartThread", "update_thread "},
                   true},
        FailedCall{"sceKernelStartThread",
                   {"user_main sceKernelStartThread(2, 0, 0x0) = 0x80020190", kWait, kRequest},
                   {"update_thread "},
                   true},
        // The failed id is registered as it came, shown in hex as the error it is.
        FailedCall{"sceKernelCreateCallback",
                   {"update_thread sceKernelCreateCallback(\"Exit Callback\", {callback}, 0x0) = 0x80020190",
                    "update_thread sceKernelRegisterExitCallback(0x80020190) = 0x800201a5",
                    "update_thread sceKernelSleepThreadCB()", kWait, kRequest},
                   {"callback(", "sceKernelExitGame"},
                   true},
        FailedCall{"sceKernelRegisterExitCallback",
                   {"update_thread sceKernelRegisterExitCallback(3) = 0x800201a5", "update_thread sceKernelSleepThreadCB()",
                    kWait, kRequest},
                   {"callback(", "sceKernelExitGame"},
                   true},
        FailedCall{"sceKernelSleepThreadCB",
                   {"update_thread sceKernelSleepThreadCB() = 0x80020190", kWait, kRequest,
                    "system exit callback cannot run: its thread has ended"},
                   {"callback(", "sceKernelExitGame"},
                   true},
        FailedCall{"sceDisplaySetMode",
                   {"user_main sceDisplaySetMode(0, 512, 272) = 0x80000107",
                    "user_main sceDisplaySetFrameBuf(0x44000000, 512, 3, 1) = 0", kWait, kRequest,
                    "update_thread callback(\"Exit Callback\", 1, 0, 0x0)", "update_thread sceKernelExitGame()"},
                   {},
                   true},
        // No frame buffer: the frames are drawn, the display shows black.
        FailedCall{"sceDisplaySetFrameBuf",
                   {"user_main sceDisplaySetFrameBuf(0x44000000, 512, 3, 1) = 0x80000108", kWait, kRequest,
                    "update_thread sceKernelExitGame()"},
                   {},
                   false}),
    [](const auto &info) { return std::string(info.param.call); });
