// A small reader for the sections and symbols of an ELF file, 32- or 64-bit,
// little-endian: enough to check what the linker wrote into the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ElfSection {
    std::string name;
    uint64_t addr = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t flags = 0;
    uint64_t align = 0;
    uint32_t type = 0;
};

struct ElfSymbol {
    uint64_t value = 0;
    uint64_t size = 0;
    uint16_t section = 0;
};

class ElfFile {
public:
    // Reads the file; ok() is false when it is missing or not ELF.
    explicit ElfFile(const std::string &path);
    bool ok() const { return ok_; }
    bool is64() const { return is64_; }
    uint16_t machine() const { return machine_; }
    const std::vector<ElfSection> &sections() const { return sections_; }
    std::optional<ElfSection> section(const std::string &name) const;
    std::optional<ElfSymbol> symbol(const std::string &name) const;
    // The shared libraries it needs (its DT_NEEDED entries), in order.
    const std::vector<std::string> &needed() const { return needed_; }
    // The file's bytes that are loaded at [addr, addr + size).
    std::vector<uint8_t> bytes_at(uint64_t addr, uint64_t size) const;

private:
    template <typename Ehdr, typename Shdr, typename Sym, typename Dyn>
    void parse();
    std::vector<uint8_t> data_;
    bool ok_ = false;
    bool is64_ = false;
    uint16_t machine_ = 0;
    std::vector<ElfSection> sections_;
    std::vector<std::pair<std::string, ElfSymbol>> symbols_;
    std::vector<std::string> needed_;
};

}  // namespace testing_support
