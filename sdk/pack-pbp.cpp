// Writes a console game package, EBOOT.PBP: the 40-byte header, PARAM.SFO
// with the game's title and the keys a homebrew game carries, and the
// module as DATA.PSP. The icon, picture and sound parts are left empty.
// Usage: pack-pbp TITLE MODULE.elf OUT.PBP
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes &b, uint32_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

void put32(Bytes &b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void pad4(Bytes &b) {
    while (b.size() % 4)
        b.push_back(0);
}

struct Key {
    const char *name;
    std::variant<std::string, uint32_t> value;
    uint32_t reserved;  // room for a string, a multiple of 4
};

// PARAM.SFO: a 20-byte header, a 16-byte index entry per key (sorted by
// name), the NUL-terminated names padded to 4 bytes, then the values.
Bytes param_sfo(const std::string &title) {
    const std::vector<Key> keys = {
        {"BOOTABLE", 1u, 4},
        {"CATEGORY", std::string("MG"), 4},
        {"DISC_ID", std::string("GRAD00001"), 16},
        {"DISC_VERSION", std::string("1.00"), 8},
        {"PARENTAL_LEVEL", 1u, 4},
        {"PSP_SYSTEM_VER", std::string("1.00"), 8},
        {"REGION", 0x8000u, 4},
        {"TITLE", title, 128},
    };
    Bytes names, values, index;
    for (const Key &k : keys) {
        put16(index, (uint32_t)names.size());
        names.insert(names.end(), k.name, k.name + std::string(k.name).size() + 1);
        uint32_t used = 4;
        if (auto *s = std::get_if<std::string>(&k.value)) {
            put16(index, 0x0204);
            used = (uint32_t)s->size() + 1;
            Bytes v(k.reserved, 0);
            std::copy(s->begin(), s->end(), v.begin());
            put32(index, used);
            put32(index, k.reserved);
            put32(index, (uint32_t)values.size());
            values.insert(values.end(), v.begin(), v.end());
        } else {
            put16(index, 0x0404);
            put32(index, used);
            put32(index, 4);
            put32(index, (uint32_t)values.size());
            put32(values, std::get<uint32_t>(k.value));
        }
    }
    pad4(names);
    Bytes sfo = {0, 'P', 'S', 'F'};
    put32(sfo, 0x0101);
    uint32_t names_at = 20 + (uint32_t)index.size();
    put32(sfo, names_at);
    put32(sfo, names_at + (uint32_t)names.size());
    put32(sfo, (uint32_t)keys.size());
    sfo.insert(sfo.end(), index.begin(), index.end());
    sfo.insert(sfo.end(), names.begin(), names.end());
    sfo.insert(sfo.end(), values.begin(), values.end());
    return sfo;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pack-pbp TITLE MODULE.elf OUT.PBP\n");
        return 2;
    }
    std::string title = argv[1];
    if (title.empty() || title.size() > 127) {
        std::fprintf(stderr, "pack-pbp: the title must have 1 to 127 bytes\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    Bytes module;
    if (in)
        module.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (module.size() < 4 || module[0] != 0x7F || module[1] != 'E' || module[2] != 'L' ||
        module[3] != 'F') {
        std::fprintf(stderr, "pack-pbp: %s is not a readable ELF file\n", argv[2]);
        return 1;
    }

    // The header: magic, version, then the offsets of the eight parts:
    // PARAM.SFO, ICON0.PNG, ICON1.PMF, PIC0.PNG, PIC1.PNG, SND0.AT3,
    // DATA.PSP, DATA.PSAR. An empty part starts where the next one does.
    Bytes sfo = param_sfo(title);
    uint32_t sfo_at = 40;
    uint32_t data_at = sfo_at + (uint32_t)sfo.size();
    uint32_t end = data_at + (uint32_t)module.size();
    Bytes pbp = {0, 'P', 'B', 'P'};
    put32(pbp, 0x00010000);
    for (uint32_t at : {sfo_at, data_at, data_at, data_at, data_at, data_at, data_at, end})
        put32(pbp, at);
    pbp.insert(pbp.end(), sfo.begin(), sfo.end());
    pbp.insert(pbp.end(), module.begin(), module.end());

    std::string part = std::string(argv[3]) + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write((const char *)pbp.data(), (std::streamsize)pbp.size());
    out.close();
    if (!out || std::rename(part.c_str(), argv[3]) != 0) {
        std::remove(part.c_str());
        std::fprintf(stderr, "pack-pbp: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
