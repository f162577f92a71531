// Bad settings stop the program at start with one line and status 2.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/run.h"

using namespace testing_support;

namespace {

struct BadSetting {
    std::string setting;
    std::string accepts;  // part of the line that says what the variable accepts
};

void PrintTo(const BadSetting &b, std::ostream *os) { *os << b.setting; }

class BadSettings : public ::testing::TestWithParam<BadSetting> {};

TEST_P(BadSettings, GiveOneLineNamingTheVariableAndStatusTwo) {
    std::string setting = GetParam().setting;
    std::string var = setting.substr(0, setting.find('='));
    Exit e = run_program({setting, "PSP_EXIT_AFTER=1", "PSP_VBLANK=fast"}, 30);
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
    EXPECT_NE(e.err.find(var), std::string::npos) << e.err;
    EXPECT_NE(e.err.find(GetParam().accepts), std::string::npos) << e.err;
}

INSTANTIATE_TEST_SUITE_P(
    Each, BadSettings,
    ::testing::Values(BadSetting{"PSP_DISPLAY=tv", "headless, not \"tv\""},
                      BadSetting{"PSP_VBLANK=slow", "real or fast"},
                      BadSetting{"PSP_EXIT_AFTER=0", "from 1"},
                      BadSetting{"PSP_EXIT_AFTER=-3", "from 1"},
                      BadSetting{"PSP_EXIT_AFTER=12abc", "from 1"},
                      BadSetting{"PSP_EXIT_AFTER=99999999999999999999", "from 1"},
                      BadSetting{"PSP_SCREENSHOT=shot.jpg", "ending in .png"},
                      BadSetting{"PSP_TRACE=/nonexistent/dir/trace.txt", "a file that can be written"},
                      BadSetting{"PSP_FAIL=sceKernelCreateThread,nosuchcall", "sceDisplaySetFrameBuf"},
                      BadSetting{"PSP_FAIL=sceKernelCreateThread,", "comma-separated"},
                      BadSetting{"PSP_STATS=yes", "1 or 0"},
                      BadSetting{"PSP_SCALE=9", "from 1 to 8"},
                      BadSetting{"PSP_SCALE=0", "from 1 to 8"},
                      BadSetting{"PSP_RECORD_SCALE=5", "PSP_RECORD_SCALE must be a whole number from 1 to 4, not \"5\""},
                      BadSetting{"PSP_RECORD_SCALE=0", "from 1 to 4"},
                      BadSetting{"PSP_TERMINAL=Kitty", "auto, kitty, iterm, sixels or symbols, not \"Kitty\""},
                      BadSetting{"PSP_TERMINAL=half-blocks", "auto, kitty, iterm, sixels or symbols"},
                      BadSetting{"PSP_TERMINAL_RATE=0", "from 1 to 60"},
                      BadSetting{"PSP_TERMINAL_RATE=61", "from 1 to 60"},
                      // Decimal digits only, within the bounds, shown escaped.
                      BadSetting{"PSP_EXIT_AFTER= 5", "not \" 5\""},
                      BadSetting{"PSP_EXIT_AFTER=5 ", "not \"5 \""},
                      BadSetting{"PSP_EXIT_AFTER=+5", "not \"+5\""},
                      BadSetting{"PSP_EXIT_AFTER=0x10", "from 1 to 1000000000"},
                      BadSetting{"PSP_EXIT_AFTER=1e3", "from 1 to 1000000000"},
                      BadSetting{"PSP_EXIT_AFTER=1000000001", "from 1 to 1000000000"},
                      BadSetting{"PSP_EXIT_AFTER=5\n6", "not \"5\\x0a6\""},
                      BadSetting{"PSP_EXIT_AFTER=\xef\xbc\x95", "not \"\\xef\\xbc\\x95\""},
                      // A long value is cut short: the line stays readable.
                      BadSetting{"PSP_SCALE=" + std::string(1000, '9'), "9\"... (1000 bytes)\n"},
                      BadSetting{"PSP_SCALE= 3", "not \" 3\""},
                      BadSetting{"PSP_SCALE=3\t", "not \"3\\x09\""},
                      BadSetting{"PSP_STATS= 1", "1 or 0"},
                      BadSetting{"PSP_DISPLAY=headless\r", "not \"headless\\x0d\""},
                      BadSetting{"PSP_FAIL=sceDisplaySetMode, sceDisplaySetFrameBuf", "comma-separated"},
                      BadSetting{"PSP_TRACE=/tmp/\n/trace.txt", "not \"/tmp/\\x0a/trace.txt\""},
                      // Output paths are checked at start, before anything runs.
                      BadSetting{"PSP_SCREENSHOT=/nonexistent/dir/shot.png", "No such file or directory"},
                      BadSetting{"PSP_SCREENSHOT=/nonexistent/\"shot\"\n.png", "not \"/nonexistent/\\\"shot\\\"\\x0a.png\""},
                      BadSetting{"PSP_SCREENSHOT=/dev/null/shot.png", "\"/dev/null\" is not a folder"},
                      BadSetting{"PSP_SCREENSHOT=/nonexistent/a\nb/shot.png", "\"/nonexistent/a\\x0ab\": No such file"}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

}  // namespace
