// The game package, EBOOT.PBP, read back: its header, PARAM.SFO with the
// keys the console's game menu reads, the menu's icon, and the module
// itself as DATA.PSP; the memory stick's folder and its zip file; and the
// packaging tool's refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <variant>

#include "tests/console/emulator.h"
#include "tests/support/disk.h"
#include "tests/support/elf.h"
#include "tests/support/png.h"
#include "tests/support/run.h"

using namespace console_test;
using namespace testing_support;

namespace {

// Copies four bytes at any alignment, in the host's byte order, so the little-endian fields read
// correctly on a little-endian host. A field that would run past the end reads as 0, which lets a
// short file fail an expectation instead of being read out of bounds.
uint32_t u32(const std::string &b, size_t off) {
    uint32_t v = 0;
    if (off + 4 <= b.size())
        memcpy(&v, b.data() + off, 4);
    return v;
}

// As u32, for the two-byte fields of a PARAM.SFO index entry; 0 past the end as well.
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
    // The length is given because the magic starts with a NUL, which would otherwise make the
    // literal an empty string. The checks here are EXPECT, as gtest's ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_EQ(sfo.substr(0, 4), std::string("\0PSF", 4));
    EXPECT_EQ(u32(sfo, 4), 0x0101u);
    uint32_t names = u32(sfo, 8), values = u32(sfo, 12), count = u32(sfo, 16);
    // The names start right after the 20-byte header and the 16-byte index entries: with 8 keys,
    // at 20 + 128 = 148.
    EXPECT_EQ(names, 20 + 16 * count);
    EXPECT_EQ(values % 4, 0u);
    std::string previous;
    for (uint32_t i = 0; i < count; i++) {
        // An index entry holds the name's offset (2 bytes), the value's format (2), its used
        // length (4), its reserved length (4) and its offset (4). The first offset counts from the
        // name table, the last from the value table.
        size_t e = 20 + 16 * i;
        // The name runs to its NUL. An offset past the end is clamped to the size, where c_str()
        // has its terminator, so a bad one gives an empty name.
        std::string name = sfo.c_str() + std::min<size_t>(names + u16(sfo, e), sfo.size());
        // The comparison is strict and starts from an empty string, so a repeated key or an empty
        // first one fails too.
        EXPECT_LT(previous, name) << "keys sorted";
        previous = name;
        uint32_t used = u32(sfo, e + 4), reserved = u32(sfo, e + 8), at = values + u32(sfo, e + 12);
        EXPECT_EQ(reserved % 4, 0u) << name;
        EXPECT_LE(used, reserved) << name;
        EXPECT_LE(at + reserved, sfo.size()) << name;
        if (u16(sfo, e + 2) == 0x0204) {
            std::string s = sfo.substr(at, used);
            // The used length counts the NUL: "MG" has length 3 and its NUL at index 2. The NUL is
            // then dropped, so that the value compares equal to a plain string.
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

// Each package's identity, by its clock: the game menu's title, the disc
// ID, the memory stick's folder and the zip file's name, apart for each.
struct Identity {
    std::string title, disc_id, folder, zip;
};

Identity identity(int mhz) {
    std::string zip = std::string("gradientdemo-") + GD_VERSION + "-console-" + std::to_string(mhz) + "mhz.zip";
    if (mhz == 333)
        return {"GRADIENTDEMO 333 MHz", "GRAD00333", "GRADIENTDEMO333", zip};
    return {"GRADIENTDEMO", "GRAD00001", "GRADIENTDEMO", zip};
}

// PARAM.SFO's DISC_VERSION: the project's major and minor version as X.YY.
std::string disc_version() {
    unsigned major = 0, minor = 0;
    EXPECT_EQ(sscanf(GD_VERSION, "%u.%u", &major, &minor), 2) << GD_VERSION;
    char text[16];
    snprintf(text, sizeof text, "%u.%02u", major, minor);
    return text;
}

class ConsolePackage : public ::testing::TestWithParam<int> {};

TEST_P(ConsolePackage, HoldsTheGamesParametersAndTheModule) {
    int mhz = GetParam();
    std::string pbp = read_file(module_file(mhz, "EBOOT.PBP"));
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
    EXPECT_EQ(pbp.substr(at[1], at[2] - at[1]), read_file(module_file(mhz, "ICON0.PNG")));
    for (int i = 2; i < 6; i++)
        EXPECT_EQ(at[i], at[i + 1]) << "no other picture, no sound: part " << i << " is empty";
    EXPECT_EQ(at[8], at[7]) << "no DATA.PSAR";
    EXPECT_EQ(pbp.substr(at[6], at[7] - at[6]), read_file(module_file(mhz, "gradientdemo.elf")));

    std::map<std::string, Value> want = {
        {"BOOTABLE", 1u},
        {"CATEGORY", "MG"},
        {"DISC_ID", identity(mhz).disc_id},
        {"DISC_VERSION", disc_version()},
        {"PARENTAL_LEVEL", 1u},
        {"PSP_SYSTEM_VER", "1.00"},
        {"REGION", 0x8000u},
        {"TITLE", identity(mhz).title},
    };
    EXPECT_EQ(read_sfo(pbp.substr(at[0], at[1] - at[0])), want);
}

// ICON0.PNG, as the game menu reads it: a PNG of 144 x 80 that decodes, the
// console's picture after 60 frames (the desktop renderer's from newlib's
// rand sequence) with each icon pixel the rounded mean of the 3 or 4 by 3
// or 4 screen pixels it covers. The package at 333 MHz says so in its lower
// right corner, in white on black: there, and only there, the icon differs.
TEST_P(ConsolePackage, IconIsTheConsolesPictureAt144By80) {
    int mhz = GetParam();
    std::string pbp = read_file(module_file(mhz, "EBOOT.PBP"));
    ASSERT_GE(pbp.size(), 40u);
    std::string icon = pbp.substr(u32(pbp, 12), u32(pbp, 16) - u32(pbp, 12));
    ASSERT_GE(icon.size(), 24u);
    EXPECT_EQ(icon.substr(0, 16), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    auto big32 = [&](size_t at) {
        return (uint32_t)(uint8_t)icon[at] << 24 | (uint32_t)(uint8_t)icon[at + 1] << 16 |
               (uint32_t)(uint8_t)icon[at + 2] << 8 | (uint8_t)icon[at + 3];
    };
    EXPECT_EQ(big32(16), 144u);
    EXPECT_EQ(big32(20), 80u);

    TempDir tmp;
    FILE *f = fopen(tmp.path("icon.png").c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(icon.data(), 1, icon.size(), f);
    fclose(f);
    Png png;
    ASSERT_TRUE(read_png(tmp.path("icon.png"), png)) << "the icon does not decode";
    ASSERT_EQ(png.width, 144);
    ASSERT_EQ(png.height, 80);
    ASSERT_EQ(png.channels, 3);

    // The label's box: the pixels that differ lie in the corner, black or white.
    std::vector<unsigned char> screen = desktop_picture(60);
    size_t differ = 0, white = 0, outside_corner = 0;
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 144; x++) {
            int x0 = x * 10 / 3, x1 = (x + 1) * 10 / 3, y0 = y * 17 / 5, y1 = (y + 1) * 17 / 5;
            int n = (x1 - x0) * (y1 - y0);
            const uint8_t *got = &png.pixels[(y * 144 + x) * 3];
            bool same = true;
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int sy = y0; sy < y1; sy++)
                    for (int sx = x0; sx < x1; sx++)
                        sum += screen[(sy * 480 + sx) * 3 + c];
                same = same && got[c] == (sum + n / 2) / n;
            }
            if (same)
                continue;
            differ++;
            bool black = got[0] == 0 && got[1] == 0 && got[2] == 0;
            white += got[0] == 255 && got[1] == 255 && got[2] == 255;
            outside_corner += !(x >= 144 / 3 && y >= 80 * 2 / 3) || !(black || got[0] == 255);
        }
    if (mhz == 333) {
        EXPECT_GT(white, 100u) << "no label";
        EXPECT_EQ(outside_corner, 0u) << "pixels that differ from the console's picture but are not the label";
    } else {
        EXPECT_EQ(differ, 0u) << "channel values that are not the console's picture, shrunk";
    }
}

// The folder to copy to a memory stick's root, and the zip file holding it
// (read back with unzip): the package, its text and the licences' texts,
// at the path the console's game menu looks in.
TEST_P(ConsolePackage, TheMemoryStickFolderAndItsZipHoldThePackageAndItsText) {
    int mhz = GetParam();
    const Identity id = identity(mhz);
    const std::string game = "PSP/GAME/" + id.folder + "/";
    std::string pbp = read_file(module_file(mhz, "EBOOT.PBP"));
    EXPECT_EQ(read_file(module_file(mhz, game + "EBOOT.PBP")), pbp);
    EXPECT_EQ(files_in(module_file(mhz, "PSP")), std::vector<std::string>{"GAME"});
    EXPECT_EQ(files_in(module_file(mhz, "PSP/GAME")), std::vector<std::string>{id.folder});
    EXPECT_EQ(files_in(module_file(mhz, game)), (std::vector<std::string>{"EBOOT.PBP", "LICENSES.TXT", "README.TXT"}));

    // What it is, its version, how to install and quit it, its licences;
    // read with its lines joined.
    std::string text;
    for (const std::string &line : read_lines(module_file(mhz, game + "README.TXT")))
        text += line.substr(std::min(line.find_first_not_of(' '), line.size())) + " ";
    for (const std::string &want : {id.title + ", version " + GD_VERSION, std::string("PSP/GAME/") + id.folder,
                                    std::string("Press HOME"), std::string("MIT licence"),
                                    std::string("GNU LGPL, version 2 or later"), std::string("COPYING.NEWLIB"),
                                    std::string("GCC Runtime Library Exception"), std::to_string(mhz) + " MHz"})
        EXPECT_NE(text.find(want), std::string::npos) << want << " not in README.TXT:\n" << text;
    EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder left:\n" << text;
    std::string licences = read_file(module_file(mhz, game + "LICENSES.TXT"));
    for (const char *want : {"Permission is hereby granted, free of charge", "GNU LIBRARY GENERAL PUBLIC LICENSE",
                             "The Regents of the University of California", "Sun Microsystems"})
        EXPECT_NE(licences.find(want), std::string::npos) << want << " not in LICENSES.TXT";

    TempDir tmp;
    std::string zip = module_file(mhz, id.zip);
    ASSERT_EQ(system(("unzip -Z1 '" + zip + "' > " + tmp.path("list")).c_str()), 0) << zip;
    EXPECT_EQ(read_file(tmp.path("list")), "PSP/\nPSP/GAME/\n" + game + "\n" + game + "EBOOT.PBP\n" + game +
                                               "README.TXT\n" + game + "LICENSES.TXT\n");
    ASSERT_EQ(system(("unzip -p '" + zip + "' " + game + "EBOOT.PBP > " + tmp.path("pbp")).c_str()), 0);
    EXPECT_TRUE(read_file(tmp.path("pbp")) == pbp) << "the zip's package is not EBOOT.PBP";
}

// The package loads as well, and runs the same module.
TEST_P(ConsolePackage, RunsInTheEmulatorAsTheModuleDoes) {
    TempDir tmp;
    EmulatorRun run =
        run_emulator(module_file(GetParam(), "EBOOT.PBP"), {"--exit-after=1", "--shot=" + tmp.path("shot.png")}, 30);
    ASSERT_EQ(run.status, 0) << run.log;
    expect_desktop_picture(tmp.path("shot.png"), 1);
}

INSTANTIATE_TEST_SUITE_P(Clocks, ConsolePackage, ::testing::ValuesIn(kClocks),
                         [](const auto &info) { return std::to_string(info.param) + "MHz"; });

// Both zips unpacked onto one memory stick, as a user puts them there:
// neither overwrites the other, and each package runs from its folder.
TEST(ConsolePackages, BothZipsOnOneMemoryStickRunFromTheirFolders) {
    TempDir tmp;
    std::string stick = tmp.path("ms0");
    for (int mhz : kClocks) {
        std::string zip = module_file(mhz, identity(mhz).zip);
        // -n: a file already there is kept, and one it would have replaced shows in the count below.
        ASSERT_EQ(system(("unzip -q -n '" + zip + "' -d '" + stick + "'").c_str()), 0) << zip;
    }
    std::vector<std::string> folders;
    for (int mhz : kClocks)
        folders.push_back(identity(mhz).folder);
    std::sort(folders.begin(), folders.end());
    ASSERT_EQ(files_in(stick + "/PSP/GAME"), folders);
    for (int mhz : kClocks) {
        SCOPED_TRACE(std::to_string(mhz) + " MHz");
        std::string pbp = stick + "/PSP/GAME/" + identity(mhz).folder + "/EBOOT.PBP";
        EXPECT_TRUE(read_file(pbp) == read_file(module_file(mhz, "EBOOT.PBP")));
        EmulatorRun run = run_emulator(pbp, {"--exit-after=1", "--shot=" + tmp.path("shot.png"), "--stats"}, 30);
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_NE(run.out.find(" CPU " + std::to_string(mhz) + "000000 Hz"), std::string::npos) << run.out;
        expect_desktop_picture(tmp.path("shot.png"), 1);
    }
}

// Replaces whatever the file held. A failed ASSERT here leaves only this helper: the calling test
// goes on, with the failure recorded.
void write_bytes(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Overwrites in place, in the host's byte order; b must already hold off + 4 bytes.
void put32(std::string &b, size_t off, uint32_t v) { memcpy(&b[off], &v, 4); }

// pack-pbp's exit status, with its stderr in err.
int pack(const std::vector<std::string> &args, const std::string &err) {
    // Every argument is put in single quotes, so that an empty title still arrives as an argument
    // of its own. An argument must not contain a single quote itself.
    std::string cmd = "'" + console_file("host/pack-pbp") + "'";
    for (const std::string &a : args)
        cmd += " '" + a + "'";
    int rc = system((cmd + " 2>'" + err + "'").c_str());
    // A run that did not exit normally gives -1, a status no test here expects.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// What is at path: its kind, or 0 when nothing is.
mode_t kind(const std::string &path) {
    struct stat st;
    // lstat looks at a link itself and not at its target, so a link replaced by a regular file
    // shows as a change of kind.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Modules the loader cannot load, icons the menu cannot show, and outputs
// that are not a regular file or cannot be written: each is refused on one
// line, and nothing is left behind, not even the output's own kind changed.
TEST(PackPbp, RefusesWhatItCannotPackageAndLeavesNoFile) {
    TempDir tmp;
    std::string in = tmp.path("in"), err = tmp.path("err");
    ASSERT_EQ(mkdir(in.c_str(), 0755), 0);
    auto at = [&](const std::string &name) { return in + "/" + name; };
    const std::string elf = read_file(console_file("gradientdemo.elf"));
    const std::string icon = read_file(console_file("ICON0.PNG"));
    ASSERT_GT(elf.size(), 3000u);
    ASSERT_GT(icon.size(), 24u);

    // An ELF file with one change.
    auto module = [&](const std::string &name, const std::function<void(std::string &)> &change) {
        std::string b = elf;
        change(b);
        write_bytes(at(name), b);
        return at(name);
    };
    std::string no_record = elf;
    for (size_t p; (p = no_record.find(".rodata.sceModuleInfo")) != std::string::npos;)
        no_record[p + 20] = 'X';
    write_bytes(at("no-record.elf"), no_record);
    write_bytes(at("text"), "not a module\n");
    write_bytes(at("four.elf"), "\x7f" "ELF");
    write_bytes(at("cut.elf"), elf.substr(0, 3000));
    // The module information record's 52 bytes, and the second loaded
    // segment's program header.
    ElfFile parsed(console_file("gradientdemo.elf"));
    ASSERT_TRUE(parsed.ok() && parsed.section(".rodata.sceModuleInfo"));
    const size_t record = parsed.section(".rodata.sceModuleInfo")->offset;
    auto load_header = [&](const std::string &b, int which) {
        for (uint32_t i = 0, n = 0; i < u16(b, 44); i++) {
            size_t ph = u32(b, 28) + 32 * i;
            if (u32(b, ph) == 1 && n++ == (uint32_t)which)
                return ph;
        }
        return (size_t)0;
    };
    ASSERT_NE(load_header(elf, 1), 0u) << "the module has two loaded segments";
    std::string tall = icon;
    tall[23] = 81;  // the header's height, 81
    write_bytes(at("tall.png"), tall);
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("fifo", at("link-to-fifo").c_str()), 0);
    // A device node where one can be made (as root); /dev/null's numbers.
    bool device = mknod(at("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    struct Case {
        const char *what;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"no title", {"", console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"a title too long for its 128 bytes", {std::string(128, 'G'), console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"a missing module", {"GRADIENTDEMO", at("missing.elf"), at("out.pbp")}, 1},
        {"a folder as the module", {"GRADIENTDEMO", at("folder"), at("out.pbp")}, 1},
        {"a FIFO as the module", {"GRADIENTDEMO", at("fifo"), at("out.pbp")}, 1},
        {"a module that is not ELF", {"GRADIENTDEMO", at("text"), at("out.pbp")}, 1},
        {"the ELF magic alone", {"GRADIENTDEMO", at("four.elf"), at("out.pbp")}, 1},
        {"a module cut at 3,000 bytes", {"GRADIENTDEMO", at("cut.elf"), at("out.pbp")}, 1},
        {"a 64-bit ELF file", {"GRADIENTDEMO", module("64.elf", [](std::string &b) { b[4] = 2; }), at("out.pbp")}, 1},
        {"a big-endian ELF file", {"GRADIENTDEMO", module("be.elf", [](std::string &b) { b[5] = 2; }), at("out.pbp")}, 1},
        {"a relocatable object", {"GRADIENTDEMO", module("rel.elf", [](std::string &b) { b[16] = 1; }), at("out.pbp")}, 1},
        {"an x86 executable", {"GRADIENTDEMO", module("x86.elf", [](std::string &b) { b[18] = 3; }), at("out.pbp")}, 1},
        {"program headers past the end",
         {"GRADIENTDEMO", module("ph.elf", [](std::string &b) { put32(b, 28, (uint32_t)b.size() - 16); }), at("out.pbp")}, 1},
        {"no module information", {"GRADIENTDEMO", at("no-record.elf"), at("out.pbp")}, 1},
        {"a module information record of 0xFF bytes",
         {"GRADIENTDEMO", module("ff.elf", [&](std::string &b) { b.replace(record, 52, 52, '\xff'); }), at("out.pbp")}, 1},
        {"a record whose import table's bounds are out of order",
         {"GRADIENTDEMO", module("bounds.elf", [&](std::string &b) { put32(b, record + 44, u32(b, record + 48) + 4); }),
          at("out.pbp")},
         1},
        {"two loaded segments at one address",
         {"GRADIENTDEMO",
          module("overlap.elf",
                 [&](std::string &b) { put32(b, load_header(b, 1) + 8, u32(b, load_header(b, 0) + 8)); }),
          at("out.pbp")},
         1},
        {"a title with a tab", {"GRADIENT\tDEMO", console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"a title with a DEL", {"GRADIENT\x7f" "DEMO", console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"a title with U+0085, a C1 control", {"GRADIENT\xc2\x85", console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"a title of a byte that is not UTF-8", {"GRADIENT\xff", console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"a title cut inside a character", {"GRADIENT\xc3", console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"a title with an overlong encoding", {"GRADIENT\xc0\xaf", console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"a title with a surrogate", {"GRADIENT\xed\xa0\x80", console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"a disc ID not of four letters and five digits",
         {"--disc-id", "GRAD0001", "GRADIENTDEMO", console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"a disc version not X.YY",
         {"--disc-version", "1.1", "GRADIENTDEMO", console_file("gradientdemo.elf"), at("out.pbp")}, 2},
        {"an icon that is not PNG", {"--icon", at("text"), "GRADIENTDEMO", console_file("gradientdemo.elf"), at("out.pbp")}, 1},
        {"an icon of 144 x 81", {"--icon", at("tall.png"), "GRADIENTDEMO", console_file("gradientdemo.elf"), at("out.pbp")}, 1},
        {"a missing icon", {"--icon", at("missing.png"), "GRADIENTDEMO", console_file("gradientdemo.elf"), at("out.pbp")}, 1},
        {"no folder to write in", {"GRADIENTDEMO", console_file("gradientdemo.elf"), at("none/EBOOT.PBP")}, 1},
        {"a folder as the output", {"GRADIENTDEMO", console_file("gradientdemo.elf"), at("folder")}, 2},
        {"a FIFO as the output", {"GRADIENTDEMO", console_file("gradientdemo.elf"), at("fifo")}, 2},
        {"a link to a FIFO as the output", {"GRADIENTDEMO", console_file("gradientdemo.elf"), at("link-to-fifo")}, 2},
        {"a device node as the output", {"GRADIENTDEMO", console_file("gradientdemo.elf"), at("device")}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!device && c.args.back() == at("device"))
            continue;
        std::vector<std::string> before = files_in(in);
        mode_t was = kind(c.args.back());
        EXPECT_EQ(pack(c.args, err), c.status);
        std::string said = read_file(err);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.rfind("pack-pbp: ", 0), 0u) << said;
        EXPECT_EQ(files_in(in), before) << "a file left behind";
        EXPECT_EQ(kind(c.args.back()), was) << "the output's kind changed";
    }
    EXPECT_EQ(kind(at("fifo")), (mode_t)S_IFIFO);
    if (device)
        EXPECT_EQ(kind(at("device")), (mode_t)S_IFCHR);
    else
        std::printf("no device node could be made here: that case was left out\n");
}

// A link is written through: the package goes to the file it names, and the
// link stays; a file replaced keeps its permissions.
TEST(PackPbp, WritesThroughALinkAndKeepsAReplacedFilesPermissions) {
    TempDir tmp;
    std::string elf = console_file("gradientdemo.elf"), err = tmp.path("err");
    // Written straight to a new path, this package is the reference for the two written through
    // links.
    ASSERT_EQ(pack({"GRADIENTDEMO", elf, tmp.path("plain.pbp")}, err), 0) << read_file(err);
    write_bytes(tmp.path("named.pbp"), "old");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a file
    // created afresh in place of the old one would show.
    ASSERT_EQ(chmod(tmp.path("named.pbp").c_str(), 0640), 0);
    ASSERT_EQ(symlink("named.pbp", tmp.path("link.pbp").c_str()), 0);
    // This link's target does not exist yet: the tool has to create new.pbp and not replace the
    // link.
    ASSERT_EQ(symlink("new.pbp", tmp.path("link-to-new.pbp").c_str()), 0);

    EXPECT_EQ(pack({"GRADIENTDEMO", elf, tmp.path("link.pbp")}, err), 0) << read_file(err);
    EXPECT_EQ(kind(tmp.path("link.pbp")), (mode_t)S_IFLNK);
    EXPECT_TRUE(read_file(tmp.path("named.pbp")) == read_file(tmp.path("plain.pbp")));
    struct stat st;
    // Here stat is wanted rather than lstat: the permissions of the file, including the set-ID and
    // sticky bits in the mask 07777.
    ASSERT_EQ(stat(tmp.path("named.pbp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_EQ(pack({"GRADIENTDEMO", elf, tmp.path("link-to-new.pbp")}, err), 0) << read_file(err);
    EXPECT_EQ(kind(tmp.path("link-to-new.pbp")), (mode_t)S_IFLNK);
    EXPECT_TRUE(read_file(tmp.path("new.pbp")) == read_file(tmp.path("plain.pbp")));
    // The full listing shows that no temporary file stays behind after a success either; err is
    // there from the shell's redirection.
    EXPECT_EQ(files_in(tmp.dir()),
              (std::vector<std::string>{"err", "link-to-new.pbp", "link.pbp", "named.pbp", "new.pbp", "plain.pbp"}));
}

}  // namespace
