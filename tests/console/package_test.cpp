// The game package, EBOOT.PBP, read back: its header, PARAM.SFO with the
// keys the console's game menu reads, and the module itself as DATA.PSP;
// and the packaging tool's refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <variant>

#include "tests/console/emulator.h"
#include "tests/support/run.h"

using namespace console_test;
using namespace testing_support;

namespace {

uint32_t u32(const std::string &b, size_t off) {
    uint32_t v = 0;
    if (off + 4 <= b.size())
        memcpy(&v, b.data() + off, 4);
    return v;
}

uint16_t u16(const std::string &b, size_t off) {
    uint16_t v = 0;
    if (off + 2 <= b.size())
        memcpy(&v, b.data() + off, 2);
    return v;
}

using Value = std::variant<std::string, uint32_t>;

// PARAM.SFO's keys and values; fails the test on a malformed table.
std::map<std::string, Value> read_sfo(const std::string &sfo) {
    std::map<std::string, Value> keys;
    EXPECT_EQ(sfo.substr(0, 4), std::string("\0PSF", 4));
    EXPECT_EQ(u32(sfo, 4), 0x0101u);
    uint32_t names = u32(sfo, 8), values = u32(sfo, 12), count = u32(sfo, 16);
    EXPECT_EQ(names, 20 + 16 * count);
    EXPECT_EQ(values % 4, 0u);
    std::string previous;
    for (uint32_t i = 0; i < count; i++) {
        size_t e = 20 + 16 * i;
        std::string name = sfo.c_str() + std::min<size_t>(names + u16(sfo, e), sfo.size());
        EXPECT_LT(previous, name) << "keys sorted";
        previous = name;
        uint32_t used = u32(sfo, e + 4), reserved = u32(sfo, e + 8), at = values + u32(sfo, e + 12);
        EXPECT_EQ(reserved % 4, 0u) << name;
        EXPECT_LE(used, reserved) << name;
        EXPECT_LE(at + reserved, sfo.size()) << name;
        if (u16(sfo, e + 2) == 0x0204) {
            std::string s = sfo.substr(at, used);
            EXPECT_EQ(s.find('\0'), used - 1) << name << ": one NUL, at the end";
            keys[name] = s.substr(0, used - 1);
        } else {
            EXPECT_EQ(u16(sfo, e + 2), 0x0404) << name;
            EXPECT_EQ(used, 4u) << name;
            keys[name] = u32(sfo, at);
        }
    }
    return keys;
}

TEST(ConsolePackage, HoldsTheGamesParametersAndTheModule) {
    std::string pbp = read_file(console_file("EBOOT.PBP"));
    ASSERT_GE(pbp.size(), 40u);
    EXPECT_EQ(pbp.substr(0, 4), std::string("\0PBP", 4));
    EXPECT_EQ(u32(pbp, 4), 0x00010000u);
    // Eight parts in order; each ends where the next begins.
    std::vector<uint32_t> at;
    for (int i = 0; i < 8; i++)
        at.push_back(u32(pbp, 8 + 4 * i));
    at.push_back((uint32_t)pbp.size());
    EXPECT_EQ(at[0], 40u);
    for (int i = 0; i < 8; i++)
        ASSERT_LE(at[i], at[i + 1]) << "part " << i;
    for (int i = 1; i < 6; i++)
        EXPECT_EQ(at[i], at[i + 1]) << "no icon, picture or sound: part " << i << " is empty";
    EXPECT_EQ(at[8], at[7]) << "no DATA.PSAR";
    EXPECT_EQ(pbp.substr(at[6], at[7] - at[6]), read_file(console_file("gradientdemo.elf")));

    std::map<std::string, Value> want = {
        {"BOOTABLE", 1u},
        {"CATEGORY", "MG"},
        {"DISC_ID", "GRAD00001"},
        {"DISC_VERSION", "1.00"},
        {"PARENTAL_LEVEL", 1u},
        {"PSP_SYSTEM_VER", "1.00"},
        {"REGION", 0x8000u},
        {"TITLE", "GRADIENTDEMO"},
    };
    EXPECT_EQ(read_sfo(pbp.substr(at[0], at[1] - at[0])), want);
}

// The package loads as well, and runs the same module.
TEST(ConsolePackage, RunsInTheEmulatorAsTheModuleDoes) {
    TempDir tmp;
    EmulatorRun run = run_emulator(console_file("EBOOT.PBP"), {"--exit-after=1", "--shot=" + tmp.path("shot.png")}, 30);
    ASSERT_EQ(run.status, 0) << run.log;
    expect_desktop_picture(tmp.path("shot.png"), 1);
}

TEST(PackPbp, RefusesWhatItCannotPackageAndLeavesNoFile) {
    TempDir tmp;
    std::string elf = console_file("gradientdemo.elf"), out = tmp.path("EBOOT.PBP");
    {
        FILE *f = fopen(tmp.path("text").c_str(), "w");
        ASSERT_TRUE(f);
        fputs("not a module\n", f);
        fclose(f);
    }
    struct Case {
        const char *what;
        std::string title, module;
        int status;
    } cases[] = {
        {"no title", "", elf, 2},
        {"a title too long for its 128 bytes", std::string(128, 'G'), elf, 2},
        {"a missing module", "GRADIENTDEMO", tmp.path("missing.elf"), 1},
        {"a module that is not ELF", "GRADIENTDEMO", tmp.path("text"), 1},
        {"no folder to write in", "GRADIENTDEMO", elf, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string to = c.status == 1 && c.module == elf ? tmp.path("none/EBOOT.PBP") : out;
        std::string cmd = "'" + console_file("host/pack-pbp") + "' '" + c.title + "' '" + c.module + "' '" + to + "' 2>" +
                          tmp.path("err");
        int rc = system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, c.status);
        std::string err = read_file(tmp.path("err"));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(access(to.c_str(), F_OK), 0) << "no package written";
    }
}

}  // namespace
