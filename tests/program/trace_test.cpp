// The call trace of a short headless run: the console calls in their order,
// with their arguments, each on its own thread.
#include <gtest/gtest.h>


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
    Exit e = run_program({"PSP_VBLANK=fast", "PSP_EXIT_AFTER=3", "PSP_TRACE=" + tmp.path("trace.txt")});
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

TEST(Trace, WithoutTheCallbackThreadFramesAreDrawnAndTheExitRequestStillEndsTheProgram) {
    TempDir tmp;
    Exit e = run_program({"PSP_VBLANK=fast", "PSP_EXIT_AFTER=5", "PSP_FAIL=sceKernelCreateThread",
                          "PSP_TRACE=" + tmp.path("trace.txt"), "PSP_STATS=1",
                          "PSP_SCREENSHOT=" + tmp.path("shot.png")});
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    auto lines = read_lines(tmp.path("trace.txt"));
    ASSERT_FALSE(lines.empty());
    std::string all;
    for (const auto &l : lines)
        all += l + "\n";
    EXPECT_NE(all.find("user_main sceKernelCreateThread(\"update_thread\""), std::string::npos);
    EXPECT_NE(all.find(") = 0x80020190\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("sceKernelStartThread"), std::string::npos) << all;
    EXPECT_EQ(all.find("update_thread "), std::string::npos) << all;
    EXPECT_NE(all.find("system exit request (PSP_EXIT_AFTER)\n"), std::string::npos) << all;
    EXPECT_NE(e.err.find("gradientdemo: 5 frames in"), std::string::npos) << e.err;
    Png shot;
    ASSERT_TRUE(read_png(tmp.path("shot.png"), shot));
    EXPECT_NE(std::count(shot.pixels.begin(), shot.pixels.end(), 0), (long)shot.pixels.size()) << "nothing drawn";
}
