// The console module's file as the loader reads it: a fixed-address
// executable in user memory, its module information record, and the import
// tables whose stubs the loader binds to the system calls.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/console/emulator.h"
#include "tests/support/elf.h"
#include "tests/support/run.h"

using namespace console_test;
using namespace testing_support;

namespace {

// The console's user memory, where plain executables load.
constexpr uint32_t kUserStart = 0x08800000, kUserEnd = 0x0A000000;
constexpr uint32_t kLoadAddress = 0x08804000;

uint32_t word(const std::vector<uint8_t> &b, size_t off) {
    uint32_t v = 0;
    if (off + 4 <= b.size())
        memcpy(&v, b.data() + off, 4);
    return v;
}

// Each module: at the system's clock and at the top clock.
class ConsoleLayout : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(elf.ok()) << path; }
    uint32_t record(size_t off) const {
        auto sym = elf.symbol("module_info");
        return sym ? word(elf.bytes_at(sym->value, 52), off) : 0;
    }
    uint32_t address_of(const std::string &name) const {
        auto sym = elf.symbol(name);
        return sym && sym->section != SHN_UNDEF ? (uint32_t)sym->value : 0;
    }
    std::string string_at(uint32_t addr) const {
        std::string s;
        for (std::vector<uint8_t> c; (c = elf.bytes_at(addr + s.size(), 1)).size() == 1 && c[0] && s.size() < 64;)
            s += (char)c[0];
        return s;
    }
    std::string path = module_file(GetParam(), "gradientdemo.elf");
    ElfFile elf{path};
};

TEST_P(ConsoleLayout, IsAnExecutableLoadedAtTheConsolesAddressWithinUserMemory) {
    std::string file = read_file(path);
    Elf32_Ehdr eh;
    ASSERT_GE(file.size(), sizeof eh);
    memcpy(&eh, file.data(), sizeof eh);
    EXPECT_EQ(eh.e_ident[EI_CLASS], ELFCLASS32);
    EXPECT_EQ(eh.e_ident[EI_DATA], ELFDATA2LSB);
    EXPECT_EQ(eh.e_machine, EM_MIPS);
    EXPECT_EQ(eh.e_type, ET_EXEC);
    EXPECT_EQ(eh.e_entry, address_of("_start"));

    uint32_t lowest = UINT32_MAX, highest = 0;
    for (int i = 0; i < eh.e_phnum; i++) {
        Elf32_Phdr ph;
        ASSERT_LE(eh.e_phoff + (i + 1) * sizeof ph, file.size());
        memcpy(&ph, file.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type != PT_LOAD)
            continue;
        lowest = std::min(lowest, ph.p_vaddr);
        highest = std::max(highest, ph.p_vaddr + ph.p_memsz);
    }
    EXPECT_EQ(lowest, kLoadAddress);
    EXPECT_LE(highest, kUserEnd);

    // The heap lies in user memory too, with room for a frame (its peak is
    // about 23 KB) and for libart's kept gradient colours (up to 2 MiB).
    uint32_t heap_start = address_of("__heap_start"), heap_end = address_of("__heap_end");
    EXPECT_GE(heap_start, kUserStart);
    EXPECT_LE(heap_end, kUserEnd);
    EXPECT_GE(heap_end - heap_start, 2u * 1024 * 1024 + 256u * 1024);
}

// The record's name, attributes and table markers are checked as the
// desktop program's are (tests/program/module_info_test.cpp); here, what
// the loader needs beyond them.
TEST_P(ConsoleLayout, RecordHoldsTheLinkersGlobalPointerAndBoundsTheImportTable) {
    // newlib's data is reached through $gp: the record's must be the real one.
    EXPECT_NE(address_of("_gp"), 0u);
    EXPECT_EQ(record(32), address_of("_gp"));
    EXPECT_EQ(record(36), record(40)) << "the module exports nothing";
    auto stubs = elf.section(".lib.stub");
    ASSERT_TRUE(stubs);
    EXPECT_EQ(record(44), stubs->addr);
    EXPECT_EQ(record(48), stubs->addr + stubs->size);
}

// Every system call the module makes, by library, with its function ID:
// the first four bytes of SHA-1 of its name, read as a little-endian word.
struct Import {
    const char *library, *function;
    uint32_t id;
};
const Import kImports[] = {
    {"ThreadManForUser", "sceKernelCreateThread", 0x446D8DE6},
    {"ThreadManForUser", "sceKernelStartThread", 0xF475845D},
    {"ThreadManForUser", "sceKernelExitDeleteThread", 0x809CE29B},
    {"ThreadManForUser", "sceKernelCreateCallback", 0xE81CAF8F},
    {"ThreadManForUser", "sceKernelSleepThreadCB", 0x82826F70},
    {"LoadExecForUser", "sceKernelRegisterExitCallback", 0x4AC57943},
    {"LoadExecForUser", "sceKernelExitGame", 0x05572A5F},
    {"sceGe_user", "sceGeEdramGetAddr", 0xE47E40E4},
    {"sceDisplay", "sceDisplaySetMode", 0x0E20F177},
    {"sceDisplay", "sceDisplaySetFrameBuf", 0x289D82FE},
    {"sceDisplay", "sceDisplayWaitVblankStart", 0x984C27E7},
    // Only in the module that sets the clock.
    {"scePower", "scePowerSetClockFrequency", 0x737486F2},
};

TEST_P(ConsoleLayout, EachImportHasItsIdAndAStubTheProgramCalls) {
    uint32_t at = record(44), end = record(48);
    ASSERT_EQ((end - at) % 20, 0u);
    size_t found = 0;
    for (; at < end; at += 20) {
        std::vector<uint8_t> e = elf.bytes_at(at, 20);
        ASSERT_EQ(e.size(), 20u);
        std::string library = string_at(word(e, 0));
        SCOPED_TRACE(library);
        EXPECT_EQ(e[8], 5) << "entry length in words";
        EXPECT_EQ(e[9], 0) << "variables";
        unsigned functions = e[10] | e[11] << 8;
        std::vector<uint8_t> ids = elf.bytes_at(word(e, 12), 4 * functions);
        std::vector<uint8_t> stubs = elf.bytes_at(word(e, 16), 8 * functions);
        ASSERT_EQ(ids.size(), 4u * functions);
        ASSERT_EQ(stubs.size(), 8u * functions);
        for (unsigned i = 0; i < functions; i++) {
            const Import *imp = nullptr;
            for (const Import &k : kImports)
                if (library == k.library && word(ids, 4 * i) == k.id)
                    imp = &k;
            ASSERT_TRUE(imp) << "unknown function ID " << std::hex << word(ids, 4 * i);
            SCOPED_TRACE(imp->function);
            found++;
            // jr $ra; nop: the loader's to rewrite.
            EXPECT_EQ(word(stubs, 8 * i), 0x03E00008u);
            EXPECT_EQ(word(stubs, 8 * i + 4), 0u);
            // The program calls the stub by the function's name, or through
            // the adapter that moves arguments 5 and 6 into registers.
            uint32_t stub = word(e, 16) + 8 * i;
            uint32_t direct = address_of(imp->function);
            uint32_t adapted = address_of(std::string("__sce_stub_") + imp->function);
            EXPECT_TRUE(direct == stub || adapted == stub);
        }
    }
    EXPECT_EQ(found, std::size(kImports) - (GetParam() == 333 ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(Clocks, ConsoleLayout, ::testing::ValuesIn(kClocks),
                         [](const auto &info) { return std::to_string(info.param) + "MHz"; });

}  // namespace
