// The target program's ELF file: a 32-bit MIPS executable at fixed
// addresses, whose module information record holds the global pointer the
// linker gave the code and addresses that the loader maps.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/elf.h"
#include "tests/support/run.h"

using namespace testing_support;

namespace {

template <typename T>
T read_at(const std::string &file, size_t off) {
    T v{};
    if (off <= file.size() && sizeof v <= file.size() - off)
        memcpy(&v, file.data() + off, sizeof v);
    return v;
}

uint32_t record_field(const ElfFile &elf, size_t off) {
    auto sym = elf.symbol("module_info");
    std::vector<uint8_t> b = sym ? elf.bytes_at(sym->value, 52) : std::vector<uint8_t>();
    uint32_t v = 0;
    if (b.size() == 52)
        memcpy(&v, b.data() + off, 4);
    return v;
}

TEST(TargetElf, IsA32BitLittleEndianMipsExecutableAtFixedAddresses) {
    std::string file = read_file(GD_PROGRAM);
    auto eh = read_at<Elf32_Ehdr>(file, 0);
    ASSERT_EQ(memcmp(eh.e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(eh.e_ident[EI_CLASS], ELFCLASS32);
    EXPECT_EQ(eh.e_ident[EI_DATA], ELFDATA2LSB);
    EXPECT_EQ(eh.e_machine, EM_MIPS);
    EXPECT_EQ(eh.e_type, ET_EXEC) << "a position-independent program would get its addresses only when loaded";
}

TEST(TargetElf, RecordHoldsTheGlobalPointerTheLinkerResolvedTheCodeAgainst) {
    ElfFile elf(GD_PROGRAM);
    ASSERT_TRUE(elf.ok());
    auto gp = elf.symbol("_gp");
    ASSERT_TRUE(gp && gp->section != SHN_UNDEF) << "a MIPS link defines _gp";
    // The register information the linker writes: the gp value it used.
    auto reginfo = elf.section(".reginfo");
    ASSERT_TRUE(reginfo);
    std::vector<uint8_t> b = elf.bytes_at(reginfo->addr, sizeof(Elf32_RegInfo));
    ASSERT_EQ(b.size(), sizeof(Elf32_RegInfo));
    Elf32_RegInfo ri;
    memcpy(&ri, b.data(), sizeof ri);
    EXPECT_NE(ri.ri_gp_value, 0);
    EXPECT_EQ((uint32_t)ri.ri_gp_value, gp->value);
    EXPECT_EQ(record_field(elf, 32), (uint32_t)ri.ri_gp_value);
    // gp points 0x7ff0 into the global offset table, so that signed 16-bit
    // offsets from it reach the table's first 64 KiB.
    auto got = elf.section(".got");
    ASSERT_TRUE(got);
    EXPECT_EQ(gp->value, got->addr + 0x7ff0);
}

TEST(TargetElf, RecordAndItsBoundsLieInLoadedSegments) {
    std::string file = read_file(GD_PROGRAM);
    auto eh = read_at<Elf32_Ehdr>(file, 0);
    ASSERT_EQ(eh.e_phentsize, sizeof(Elf32_Phdr));
    std::vector<Elf32_Phdr> loads;
    for (int i = 0; i < eh.e_phnum; i++) {
        auto ph = read_at<Elf32_Phdr>(file, eh.e_phoff + i * sizeof(Elf32_Phdr));
        if (ph.p_type == PT_LOAD)
            loads.push_back(ph);
    }
    ASSERT_FALSE(loads.empty());
    // The segment that holds addr (an end bound may sit at a segment's end).
    auto segment_of = [&](uint32_t addr) -> const Elf32_Phdr * {
        for (const auto &ph : loads)
            if (addr >= ph.p_vaddr && addr - ph.p_vaddr <= ph.p_memsz)
                return &ph;
        return nullptr;
    };
    ElfFile elf(GD_PROGRAM);
    auto record = elf.symbol("module_info");
    ASSERT_TRUE(record);
    const Elf32_Phdr *rodata = segment_of((uint32_t)record->value);
    ASSERT_TRUE(rodata);
    EXPECT_FALSE(rodata->p_flags & PF_W) << "the record is read-only";
    for (size_t off : {36, 40, 44, 48}) {
        uint32_t bound = record_field(elf, off);
        EXPECT_EQ(segment_of(bound), rodata) << "bound at byte " << off << ": 0x" << std::hex << bound;
    }
}

}  // namespace
