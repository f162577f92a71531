// The exit path in the emulator's log: the module's calls in order with
// their results, the exit callback thread asleep with callbacks enabled, and
// the exit request ending the run through the callback on that thread; at
// each clock, with the clock set before the program starts or left alone.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/console/emulator.h"

using namespace console_test;

namespace {

// Each pattern must match a later line of the log than the one before it.
// Returns the patterns not found in order, with the lines they follow.
std::string missing_in_order(const std::string &log, const std::vector<std::string> &patterns) {
    std::istringstream lines(log);
    std::string line, last = "(the start)";
    size_t next = 0;
    while (next < patterns.size() && std::getline(lines, line))
        if (std::regex_search(line, std::regex(patterns[next]))) {
            last = line;
            next++;
        }
    if (next == patterns.size())
        return "";
    return "no line matching /" + patterns[next] + "/ after: " + last;
}

class ConsoleExit : public ::testing::TestWithParam<int> {};

TEST_P(ConsoleExit, TheExitRequestRunsTheCallbackOnTheSleepingThreadAndEndsTheGame) {
    int mhz = GetParam();
    EmulatorRun run = run_emulator(module_file(mhz, "gradientdemo.elf"), {"-l", "--exit-after=2", "--stats"}, 30);
    ASSERT_EQ(run.status, 0) << "sceKernelExitGame ends the run with status 0\n" << run.log;
    EXPECT_NE(run.out.find(" CPU " + std::to_string(mhz) + "000000 Hz"), std::string::npos) << run.out;
    // Only the module built for the top clock sets it, once.
    const std::regex clock(R"(scePowerSetClockFrequency\()");
    auto clock_calls = std::distance(std::sregex_iterator(run.log.begin(), run.log.end(), clock), std::sregex_iterator());
    EXPECT_EQ(clock_calls, mhz == 333 ? 1 : 0) << run.log;
    const std::string id = "([0-9]+)";
    std::vector<std::string> patterns = {
        // The start-up: the main thread with the program's attribute word,
        // given the module's path, then the loader's thread leaves.
        id + R"(=sceKernelCreateThread\(user_main, [0-9a-f]{8}, 00000020, 262144, 80004000, 00000000\))",
        R"(^. 0=sceKernelStartThread\([0-9]+, [1-9][0-9]*, [0-9a-f]{8}\))",
        R"(sceKernelExitDeleteThread\(0\))",
    };
    // The top clock's module sets it on the main thread before main: the
    // PLL and CPU at 333 MHz, the bus at 166.
    if (mhz == 333)
        patterns.push_back(R"(scePowerSetClockFrequency\(333,333,166\))");
    patterns.insert(patterns.end(), {
        // SetupCallbacks: priority 17, a 4000-byte stack, attributes 0.
        id + R"(=sceKernelCreateThread\(update_thread, [0-9a-f]{8}, 00000011, 4000, 00000000, 00000000\))",
        R"(^. 0=sceKernelStartThread\([0-9]+, 0, 00000000\))",
        R"(=sceKernelCreateCallback\(Exit Callback, [0-9a-f]{8}, 00000000\))",
        R"(^. 0=sceKernelRegisterExitCallback\([0-9]+\))",
        R"(update_thread -> user_main .*thread slept)",
        // The display: a 512-wide mode is refused (0x80000104), as on the
        // desktop; the frame buffer at the uncached view of video memory.
        R"(SCE_KERNEL_ERROR_INVALID_SIZE=sceDisplaySetMode\(0, 512, 272\))",
        R"(^. 0=sceDisplaySetFrameBuf\(44000000, 512, 3, 1\))",
        R"(^. 0=sceDisplayWaitVblankStart\(\))",
        R"(Exit request: notifying exit callback)",
        R"(sceKernelSleepThreadCB: Suspending sleep for callback)",
        R"(user_main -> update_thread)",
        R"(sceKernelExitGame)",
        R"(update_thread -> .*game exited)",
    });
    EXPECT_EQ(missing_in_order(run.log, patterns), "") << run.log;

    // The callback is the one registered, on the thread that registered it.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.log, m, std::regex(R"(([0-9]+)=sceKernelCreateCallback\(Exit Callback)")));
    std::string cb = m[1];
    EXPECT_NE(run.log.find("0=sceKernelRegisterExitCallback(" + cb + ")"), std::string::npos);
    EXPECT_NE(run.log.find("notifying exit callback " + cb), std::string::npos);
    ASSERT_TRUE(std::regex_search(run.log, m, std::regex(R"(([0-9]+)=sceKernelCreateThread\(update_thread)")));
    EXPECT_TRUE(std::regex_search(run.log, std::regex("CallBack \"Exit Callback\": thread=" + std::string(m[1]))));
}

INSTANTIATE_TEST_SUITE_P(Clocks, ConsoleExit, ::testing::ValuesIn(kClocks),
                         [](const auto &info) { return std::to_string(info.param) + "MHz"; });

}  // namespace
