/*
 * Reads a whole ELF file into memory and copies its section headers, symbols and needed libraries
 * into tables that the lookups search in file order. The constructor checks the magic and byte
 * order, then picks the 32- or 64-bit structures for one shared parse(). An early return leaves
 * ok_ false, though is64_ and machine_ may already be set. bytes_at reads the raw file again, so
 * data_ is kept after parsing.
 */
#include "tests/support/elf.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace testing_support {

ElfFile::ElfFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (data_.size() < EI_NIDENT || memcmp(data_.data(), ELFMAG, SELFMAG) != 0 || data_[EI_DATA] != ELFDATA2LSB)
        return;
    is64_ = data_[EI_CLASS] == ELFCLASS64;
    if (is64_)
        parse<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, Elf64_Dyn>();
    else if (data_[EI_CLASS] == ELFCLASS32)
        parse<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, Elf32_Dyn>();
}

template <typename Ehdr, typename Shdr, typename Sym, typename Dyn>
void ElfFile::parse() {
    // Subtracting instead of adding keeps the test from wrapping: offset 2^64 - 1 with size 2
    // would sum to 1 and pass.
    auto at = [&](uint64_t off, uint64_t size) { return off <= data_.size() && size <= data_.size() - off; };
    Ehdr eh;
    if (!at(0, sizeof eh))
        return;
    memcpy(&eh, data_.data(), sizeof eh);
    machine_ = eh.e_machine;
    std::vector<Shdr> sh(eh.e_shnum);
    // A file without section headers is rejected here too, since any name table index is >= 0.
    if (eh.e_shentsize != sizeof(Shdr) || !at(eh.e_shoff, sizeof(Shdr) * sh.size()) || eh.e_shstrndx >= sh.size())
        return;
    memcpy(sh.data(), data_.data() + eh.e_shoff, sizeof(Shdr) * sh.size());
    // A bad table or offset gives an empty name; strnlen stops an unterminated one at the table's
    // end.
    auto name_at = [&](const Shdr &strtab, uint32_t off) {
        if (!at(strtab.sh_offset, strtab.sh_size) || off >= strtab.sh_size)
            return std::string();
        const char *p = (const char *)data_.data() + strtab.sh_offset + off;
        return std::string(p, strnlen(p, strtab.sh_size - off));
    };
    for (const Shdr &s : sh)
        sections_.push_back({name_at(sh[eh.e_shstrndx], s.sh_name), s.sh_addr, s.sh_offset, s.sh_size, s.sh_flags,
                             s.sh_addralign, s.sh_type});
    for (const Shdr &s : sh) {
        if (s.sh_type != SHT_SYMTAB || s.sh_link >= sh.size() || !at(s.sh_offset, s.sh_size))
            continue;
        for (uint64_t off = 0; off + sizeof(Sym) <= s.sh_size; off += sizeof(Sym)) {
            Sym sym;
            memcpy(&sym, data_.data() + s.sh_offset + off, sizeof sym);
            symbols_.push_back({name_at(sh[s.sh_link], sym.st_name), {sym.st_value, sym.st_size, sym.st_shndx}});
        }
    }
    for (const Shdr &s : sh) {
        if (s.sh_type != SHT_DYNAMIC || s.sh_link >= sh.size() || !at(s.sh_offset, s.sh_size))
            continue;
        for (uint64_t off = 0; off + sizeof(Dyn) <= s.sh_size; off += sizeof(Dyn)) {
            Dyn dyn;
            memcpy(&dyn, data_.data() + s.sh_offset + off, sizeof dyn);
            if (dyn.d_tag == DT_NEEDED)
                needed_.push_back(name_at(sh[s.sh_link], (uint32_t)dyn.d_un.d_val));
        }
    }
    ok_ = true;
}

std::optional<ElfSection> ElfFile::section(const std::string &name) const {
    for (const auto &s : sections_)
        if (s.name == name)
            return s;
    return std::nullopt;
}

std::optional<ElfSymbol> ElfFile::symbol(const std::string &name) const {
    for (const auto &[n, s] : symbols_)
        if (n == name)
            return s;
    return std::nullopt;
}

// Maps the address through its section: with one at 0x1000 stored from offset 0x400, 0x1010 is
// read from 0x410. The range must fit in a single section, or the result is empty. NOBITS sections
// have no bytes in the file, and those without SHF_ALLOC are not loaded.
std::vector<uint8_t> ElfFile::bytes_at(uint64_t addr, uint64_t size) const {
    for (const auto &s : sections_) {
        if (s.type == SHT_NOBITS || !(s.flags & SHF_ALLOC) || addr < s.addr || addr + size > s.addr + s.size)
            continue;
        uint64_t off = s.offset + (addr - s.addr);
        if (off + size <= data_.size())
            return std::vector<uint8_t>(data_.begin() + (long)off, data_.begin() + (long)(off + size));
    }
    return {};
}

}  // namespace testing_support
