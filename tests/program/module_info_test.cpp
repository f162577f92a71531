// The module information record and the main-thread attribute word, as the
// linker wrote them into the program's file; the console tests build this
// file again with GD_MODULE naming the console module.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/support/elf.h"

using namespace testing_support;

#ifndef GD_MODULE
#define GD_MODULE GD_PROGRAM
#endif

namespace {

// Copies four bytes in the host's byte order, and memcpy allows an offset that isn't aligned.
// Nothing checks the range, so callers first assert that b holds at least off + 4 bytes.
uint32_t word(const std::vector<uint8_t> &b, size_t off) {
    uint32_t v;
    memcpy(&v, b.data() + off, 4);
    return v;
}

class ModuleInfo : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test's body, so the tests use elf without checking
    // it again.
    void SetUp() override { ASSERT_TRUE(elf.ok()) << GD_MODULE; }
    ElfFile elf{GD_MODULE};
};

TEST_F(ModuleInfo, IsItsOwnReadOnlySectionWithTheModulesIdentity) {
    auto sec = elf.section(".rodata.sceModuleInfo");
    ASSERT_TRUE(sec);
    // 2 bytes of attributes, 2 of version, 28 of name, then five 4-byte words: the global pointer
    // and two pairs of table bounds.
    EXPECT_EQ(sec->size, 52u);
    EXPECT_EQ(sec->addr % 16, 0u);
    EXPECT_TRUE(sec->flags & SHF_ALLOC);
    EXPECT_FALSE(sec->flags & SHF_WRITE);
    auto sym = elf.symbol("module_info");
    ASSERT_TRUE(sym);
    EXPECT_EQ(sym->value, sec->addr);
    EXPECT_EQ(sym->size, 52u);

    std::vector<uint8_t> b = elf.bytes_at(sec->addr, 52);
    ASSERT_EQ(b.size(), 52u);
    // Low byte first: 0x00 then 0x10 give 0x1000.
    EXPECT_EQ(b[0] | b[1] << 8, 0x1000);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 1);
    char name[28] = {};
    memcpy(name, b.data() + 4, 28);
    EXPECT_STREQ(name, "GRADIENTDEMO");
    // The comparison above stops at the first zero; the 12 letters fill bytes 4 to 15, so bytes 16
    // to 31 must all be zero.
    for (int i = 4 + 12; i < 32; i++)
        EXPECT_EQ(b[i], 0) << "name padding and terminator at byte " << i;

    // The global pointer: the toolchain's _gp where it has one, otherwise 0.
    auto gp = elf.symbol("_gp");
    // An undefined _gp is only a reference with no address, so it counts as absent.
    EXPECT_EQ(word(b, 32), gp && gp->section != SHN_UNDEF ? (uint32_t)gp->value : 0u);
}

// The record's version is the project's major and minor version, the one
// set in CMakeLists.txt.
TEST_F(ModuleInfo, VersionIsTheProjectsMajorAndMinor) {
    auto sec = elf.section(".rodata.sceModuleInfo");
    ASSERT_TRUE(sec);
    std::vector<uint8_t> b = elf.bytes_at(sec->addr, 4);
    ASSERT_EQ(b.size(), 4u);
    unsigned major = 0, minor = 0;
    // Anything after the minor number is ignored: "2.5.1" would give 2 and 5.
    ASSERT_EQ(sscanf(GD_VERSION, "%u.%u", &major, &minor), 2) << GD_VERSION;
    EXPECT_EQ(b[2], major) << GD_VERSION;
    EXPECT_EQ(b[3], minor) << GD_VERSION;
}

TEST_F(ModuleInfo, TableBoundsLieAtTheMarkerSectionsInOrder) {
    auto sec = elf.section(".rodata.sceModuleInfo");
    ASSERT_TRUE(sec);
    std::vector<uint8_t> b = elf.bytes_at(sec->addr, 52);
    ASSERT_EQ(b.size(), 52u);
    struct Table {
        const char *top, *bottom;
        size_t start_field;
    };
    // Each table has its start word at start_field and its end word 4 bytes later, so the two
    // pairs fill bytes 36 to 51.
    for (Table t : {Table{".lib.ent.top", ".lib.ent.btm", 36}, Table{".lib.stub.top", ".lib.stub.btm", 44}}) {
        SCOPED_TRACE(t.top);
        auto top = elf.section(t.top);
        auto bottom = elf.section(t.bottom);
        ASSERT_TRUE(top && bottom);
        EXPECT_EQ(top->size, 4u);
        EXPECT_EQ(bottom->size, 4u);
        EXPECT_EQ(elf.bytes_at(top->addr, 4), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(elf.bytes_at(bottom->addr, 4), std::vector<uint8_t>(4, 0));
        EXPECT_LT(top->addr, bottom->addr);
        // With the top marker at 0x1000 the start is 0x1004; an empty table has its end there too.
        EXPECT_EQ(word(b, t.start_field), top->addr + 4) << "start bound just past the top marker's word";
        EXPECT_EQ(word(b, t.start_field + 4), bottom->addr) << "end bound at the bottom marker";
    }
}

TEST_F(ModuleInfo, MainThreadAttributeWordIsUserModeWithTheVectorUnit) {
    auto sym = elf.symbol("sce_newlib_attribute");
    ASSERT_TRUE(sym);
    ASSERT_EQ(sym->size, 4u);
    std::vector<uint8_t> b = elf.bytes_at(sym->value, 4);
    ASSERT_EQ(b.size(), 4u);
    // 0x80000000 is the user-mode bit and 0x4000 the vector unit's; equality also rules out any
    // other bit.
    EXPECT_EQ(word(b, 0), 0x80004000u);
}

}  // namespace
