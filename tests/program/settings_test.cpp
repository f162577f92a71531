// Bad settings, from the environment or as flags, stop the program at start
// with one line and status 2; a flag wins over the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tests/support/names.h"
#include "tests/support/run.h"

using namespace testing_support;

namespace {

// One row of the environment table: a whole NAME=value string handed to the program, and the text
// its complaint must hold. The test gets the variable's name from the string itself, so a row
// needs no third field.
struct BadSetting {
    std::string setting;
    // Searched for as plain text, not as a pattern. The row of 1000 nines ends its text with a
    // newline, which also proves that nothing follows the byte count on that line.
    std::string accepts;  // part of the line that says what the variable accepts
};

// GoogleTest finds this by argument type and prints the setting when a row fails, in place of a
// dump of the struct's bytes.
void PrintTo(const BadSetting &b, std::ostream *os) { *os << b.setting; }

class BadSettings : public ::testing::TestWithParam<BadSetting> {};

TEST_P(BadSettings, GiveOneLineNamingTheVariableAndStatusTwo) {
    std::string setting = GetParam().setting;
    // Cut at the first '=', so "PSP_EXIT_AFTER=-3" gives "PSP_EXIT_AFTER"; a later '=' would stay
    // part of the value.
    std::string var = setting.substr(0, setting.find('='));
    // The tested setting goes first. A row such as PSP_EXIT_AFTER=0 then names a variable that is
    // listed twice, and it passes only if the first entry is the one read. For the other rows, the
    // exit after 1 keeps the run short should a bad value be accepted.
    Exit e = run_program({setting, "PSP_EXIT_AFTER=1", "PSP_VBLANK=fast"}, 30);
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 2);
    // Exactly one newline, the one that ends the message. This is why values are shown escaped:
    // "5\n6" printed raw would make the count 2.
    EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
    EXPECT_NE(e.err.find(var), std::string::npos) << e.err;
    EXPECT_NE(e.err.find(GetParam().accepts), std::string::npos) << e.err;
}

// Test names are made from the settings, and GoogleTest needs them unique within an instantiation,
// so no setting may appear twice. Several rows sit just past a bound: 0 and 1000000001 for a range
// of 1 to 1000000000, 0 and 5 for 1 to 4. The unknown name in PSP_FAIL is matched by a call the
// row does not mention, so the message has to list the accepted names.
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
                      BadSetting{"PSP_RECORD_SCALE=5", "PSP_RECORD_SCALE must be a whole number from 1 to 4, not \"5\""},
                      BadSetting{"PSP_RECORD_SCALE=0", "from 1 to 4"},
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
                      BadSetting{"PSP_RECORD_SCALE=" + std::string(1000, '9'), "9\"... (1000 bytes)\n"},
                      BadSetting{"PSP_RECORD_SCALE= 3", "not \" 3\""},
                      BadSetting{"PSP_RECORD_SCALE=3\t", "not \"3\\x09\""},
                      BadSetting{"PSP_STATS= 1", "1 or 0"},
                      BadSetting{"PSP_DISPLAY=headless\r", "not \"headless\\x0d\""},
                      BadSetting{"PSP_FAIL=sceDisplaySetMode, sceDisplaySetFrameBuf", "comma-separated"},
                      BadSetting{"PSP_TRACE=/tmp/\n/trace.txt", "not \"/tmp/\\x0a/trace.txt\""},
                      // Output paths are checked at start, before anything runs.
                      BadSetting{"PSP_SCREENSHOT=/nonexistent/dir/shot.png", "No such file or directory"},
                      BadSetting{"PSP_SCREENSHOT=/nonexistent/\"shot\"\n.png", "not \"/nonexistent/\\\"shot\\\"\\x0a.png\""},
                      BadSetting{"PSP_SCREENSHOT=/dev/null/shot.png", "\"/dev/null\" is not a folder"},
                      BadSetting{"PSP_SCREENSHOT=/nonexistent/a\nb/shot.png", "\"/nonexistent/a\\x0ab\": No such file"}),
    [](const auto &info) { return text_name(info.param.setting); });

// The backends' own settings, in the builds that have them.
#ifdef GD_HAVE_WINDOW
INSTANTIATE_TEST_SUITE_P(Window, BadSettings,
                         ::testing::Values(BadSetting{"PSP_SCALE=9", "from 1 to 8"},
                                           BadSetting{"PSP_SCALE=0", "from 1 to 8"}),
                         [](const auto &info) { return text_name(info.param.setting); });
#endif
#ifdef GD_HAVE_TERMINAL
// These rows run through the same test body; the prefix keeps their names apart from the other
// instantiations. "Kitty" against "kitty" shows that case matters, and 0 and 61 lie one step
// outside 1 to 60.
INSTANTIATE_TEST_SUITE_P(
    Terminal, BadSettings,
    ::testing::Values(BadSetting{"PSP_TERMINAL=Kitty", "auto, kitty, iterm, sixels or symbols, not \"Kitty\""},
                      BadSetting{"PSP_TERMINAL=half-blocks", "auto, kitty, iterm, sixels or symbols"},
                      BadSetting{"PSP_TERMINAL_RATE=0", "from 1 to 60"},
                      BadSetting{"PSP_TERMINAL_RATE=61", "from 1 to 60"}),
    [](const auto &info) { return text_name(info.param.setting); });
#endif

}  // namespace

namespace {

// The same settings as flags: a bad one, or anything on the command line
// that is not a flag, gives one line naming it as given and status 2.
struct BadFlag {
    // Passed in this order, each string as one argument. {"--exit-after", "5"} is therefore a flag
    // without a value followed by a stray word, not a flag with the value 5.
    std::vector<std::string> args;
    // Holds the flag's name as well as the complaint, so the test needs no separate check for the
    // name as the environment test does.
    std::string says;  // part of the line
};

// Quotes each argument so that the borders between them, and any spaces inside, can be seen in a
// failure.
void PrintTo(const BadFlag &b, std::ostream *os) {
    for (const auto &a : b.args)
        *os << '"' << a << "\" ";
}

class BadFlags : public ::testing::TestWithParam<BadFlag> {};

TEST_P(BadFlags, GiveOneLineNamingTheFlagAndStatusTwo) {
    // The environment is valid throughout, so the error can only come from the arguments. It also
    // means that --exit-after=0 must be refused, not dropped in favour of the good
    // PSP_EXIT_AFTER=1.
    Program p({"PSP_EXIT_AFTER=1", "PSP_VBLANK=fast", "PSP_DISPLAY=headless"}, "", "", GetParam().args);
    Exit e = p.wait(30);
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
    EXPECT_NE(e.err.find(GetParam().says), std::string::npos) << e.err;
}

// Messages must use the flag's spelling, not the variable's. An unknown flag is quoted without its
// value: "--no-such=1" is reported as "--no-such". Where a good flag comes before a bad argument,
// as with "PSP_SCALE=3", the good one must not hide the error.
INSTANTIATE_TEST_SUITE_P(
    Each, BadFlags,
    ::testing::Values(BadFlag{{"--record-scale=9"}, "--record-scale must be a whole number from 1 to 4, not \"9\""},
                      BadFlag{{"--exit-after=0"}, "--exit-after must be a whole number of vblanks from 1"},
                      BadFlag{{"--display=tv"}, "--display must be "},
                      BadFlag{{"--screenshot=/nonexistent/dir/shot.png"}, "--screenshot must be a file that can be written"},
                      BadFlag{{"--fail=nosuchcall"}, "--fail must be a comma-separated list"},
                      // Of two, the last is the one read.
                      BadFlag{{"--record-scale=3", "--record-scale=0"}, "--record-scale must be"},
                      BadFlag{{"--exit-after"}, "--exit-after needs a value, as --exit-after=VALUE"},
                      BadFlag{{"--no-such=1"}, "unknown flag \"--no-such\""},
                      BadFlag{{"--Exit-After=1"}, "unknown flag \"--Exit-After\""},
                      BadFlag{{"--exit_after=1"}, "unknown flag \"--exit_after\""},
                      BadFlag{{"--psp-exit-after=1"}, "unknown flag \"--psp-exit-after\""},
                      BadFlag{{"--"}, "unknown flag \"--\""},
                      BadFlag{{"--help=1"}, "--help takes no value"},
                      BadFlag{{"--exit-after=1", "PSP_SCALE=3"}, "unknown argument \"PSP_SCALE=3\""},
                      BadFlag{{"--exit-after", "5"}, "--exit-after needs a value"},
                      BadFlag{{"-x"}, "unknown argument \"-x\""},
                      BadFlag{{"--record-scale=3\n"}, "not \"3\\x0a\""}),
    [](const auto &info) { return text_name(info.param.args); });
#ifdef GD_HAVE_WINDOW
INSTANTIATE_TEST_SUITE_P(Window, BadFlags,
                         ::testing::Values(BadFlag{{"--scale=9"}, "--scale must be a whole number from 1 to 8, not \"9\""},
                                           BadFlag{{"--fullscreen=yes"}, "--fullscreen must be 1 or 0, not \"yes\""}),
                         [](const auto &info) { return text_name(info.param.args); });
#endif

// A flag wins over the environment, an empty one sets its value aside, and
// the last of two wins: the run shows which value was taken.
struct FlagCase {
    // Becomes the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores.
    const char *name;
    std::vector<std::string> env;
    std::vector<std::string> args;
    // The frame count equals the exit-after value that was taken, which is how a case tells the
    // competing values apart.
    std::string frames;  // the stats line's start
};
void PrintTo(const FlagCase &c, std::ostream *os) { *os << c.name; }

class Flags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(Flags, WinOverTheEnvironment) {
    const FlagCase &c = GetParam();
    std::vector<std::string> env = c.env;
    env.insert(env.end(), {"PSP_VBLANK=fast", "PSP_DISPLAY=headless"});
    Program p(env, "", "", c.args);
    Exit e = p.wait(30 * slowdown());
    // Status 0 matters in its own right: a bad variable that a flag replaces, such as
    // PSP_RECORD_SCALE=99, must not stop the start.
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    // The text before the count keeps "3 frames" from matching "13 frames". The line appearing at
    // all shows that statistics were on, which settles the cases where the environment has
    // PSP_STATS=0.
    EXPECT_NE(e.err.find("gradientdemo: " + c.frames + " in "), std::string::npos) << e.err;
}

// In the first case the environment asks for 9 frames and no statistics, the flags for 3 frames
// with them; only "3 frames" passes. In the third, bad.jpg would be refused for its ending unless
// the empty --screenshot= removes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Flags,
    ::testing::Values(FlagCase{"FlagOverVariable", {"PSP_EXIT_AFTER=9", "PSP_STATS=0"}, {"--exit-after=3", "--stats=1"}, "3 frames"},
                      FlagCase{"FlagOverBadVariable", {"PSP_RECORD_SCALE=99", "PSP_STATS=1"}, {"--record-scale=2", "--exit-after=2"}, "2 frames"},
                      FlagCase{"EmptyFlagSetsTheVariableAside", {"PSP_SCREENSHOT=bad.jpg", "PSP_STATS=1"}, {"--screenshot=", "--exit-after=4"}, "4 frames"},
                      FlagCase{"TheLastWins", {"PSP_STATS=1"}, {"--exit-after=7", "--exit-after=5"}, "5 frames"},
                      // A switch's flag alone turns it on.
                      FlagCase{"SwitchAlone", {"PSP_STATS=0"}, {"--stats", "--exit-after=6"}, "6 frames"}),
    [](const auto &info) { return std::string(info.param.name); });

// Every setting --help lists is a flag the program takes: empty, each means
// its default.
TEST(Flags, EverySettingHasOne) {
    TempDir dir;
    std::vector<std::string> args;
    {
        // The inner block destroys this Program before its output file is read back below.
        Program help({}, "", "", {"--help"}, dir.path("help"));
        ASSERT_EQ(help.wait(30).status, 0);
    }
    std::string out = read_file(dir.path("help"));
    // Matches a line start, two spaces, the flag, "=VALUE, PSP_", and captures the flag alone,
    // such as "--exit-after". Entries laid out differently are not collected, so a change to the
    // help's layout needs a change here.
    std::regex flag("\n  (--[a-z-]+)=VALUE, PSP_");
    // The iterator refers to both the text and the regex, so both are named variables that outlive
    // the loop. The default-built one marks the end.
    for (std::sregex_iterator it(out.begin(), out.end(), flag), end; it != end; ++it)
        args.push_back((*it)[1].str() + "=");
    // Without this, a pattern that matched nothing would leave no flags to try and the test would
    // still pass.
    ASSERT_GT(args.size(), 5u) << out;
    // These must follow the empty flags, because the last of two wins: "--exit-after=" and then
    // "--exit-after=2" gives 2. In the other order the empty one would undo the limit and the run
    // would not end by itself.
    args.insert(args.end(), {"--display=headless", "--vblank=fast", "--exit-after=2", "--stats=1"});
    Program p({}, "", "", args);
    Exit e = p.wait(30 * slowdown());
    // A listed flag that the program did not know, or whose empty value it refused, would end the
    // run with status 2 here.
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    EXPECT_NE(e.err.find("gradientdemo: 2 frames in "), std::string::npos) << e.err;
}

}  // namespace
