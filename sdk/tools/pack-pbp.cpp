// Writes a console game package, EBOOT.PBP: the 40-byte header, PARAM.SFO
// with the game's title, disc ID and version and the keys a homebrew game
// carries, the game menu's icon as ICON0.PNG when one is given, and the
// module as DATA.PSP. The other picture and sound parts are left empty.
// Usage: pack-pbp [--icon ICON0.PNG] [--disc-id ID] [--disc-version X.YY] TITLE MODULE.elf OUT.PBP
//   ID: four capital letters and five digits (default GRAD00001); X.YY the
//   version as the game menu shows it (default 1.00); TITLE: 1 to 127
//   bytes of UTF-8 without control characters.
//
// The module is checked for what the console's loader relies on, the icon
// for the menu's 144 x 80 PNG. OUT is replaced only when it is a regular
// file or missing (a link is written through to the file it names); the
// package is written to a new file beside it and renamed into place, so a
// failure leaves no file. Errors are one line: status 2 for a bad argument
// or an output that is not a file, 1 for an input that cannot be packaged
// or a failed write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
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

// What PARAM.SFO says of the game besides the fixed keys.
struct Game {
    std::string title, disc_id = "GRAD00001", disc_version = "1.00";
};

// PARAM.SFO: a 20-byte header, a 16-byte index entry per key (sorted by
// name), the NUL-terminated names padded to 4 bytes, then the values.
Bytes param_sfo(const Game &game) {
    const std::vector<Key> keys = {
        {"BOOTABLE", 1u, 4},
        {"CATEGORY", std::string("MG"), 4},
        {"DISC_ID", game.disc_id, 16},
        {"DISC_VERSION", game.disc_version, 8},
        {"PARENTAL_LEVEL", 1u, 4},
        {"PSP_SYSTEM_VER", std::string("1.00"), 8},
        {"REGION", 0x8000u, 4},
        {"TITLE", game.title, 128},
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

// A path as it goes into a message: quoted, with control bytes, quotes and
// backslashes escaped, so a message stays one line.
std::string quoted(const std::string &path) {
    std::string q = "\"";
    for (unsigned char c : path) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += (char)c;
        } else if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            q += hex;
        } else {
            q += (char)c;
        }
    }
    return q + "\"";
}

// The one line an error prints; main returns its status.
struct Failure {
    int status;
    std::string message;
};

// The larger modules and icons are refused: no part may be bigger than the
// console's 24 MiB of user memory, and every offset fits in 32 bits.
constexpr off_t kMaxPart = 24 << 20;

// A whole regular file. A FIFO is not opened for reading, which would wait
// for a writer: the file is opened without blocking and checked first.
std::variant<Bytes, Failure> read_input(const std::string &path, const char *what) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Failure{1, "cannot read the " + std::string(what) + " " + quoted(path) + ": " + std::strerror(errno)};
    struct stat st;
    std::string why;
    Bytes bytes;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = "it is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
    } else if (st.st_size > kMaxPart) {
        why = "it is larger than 24 MiB";
    } else {
        bytes.resize((size_t)st.st_size);
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                why = n < 0 ? std::strerror(errno) : "it became shorter while it was read";
                break;
            }
            done += (size_t)n;
        }
    }
    close(fd);
    if (!why.empty())
        return Failure{1, "cannot read the " + std::string(what) + " " + quoted(path) + ": " + why};
    return bytes;
}

uint16_t get16(const Bytes &b, uint64_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t get32(const Bytes &b, uint64_t at) { return get16(b, at) | (uint32_t)get16(b, at + 2) << 16; }

// Addresses from one up to another.
struct Range {
    uint64_t from, to;
};

// Why the module information record at offset at is not one the loader can
// take, or nothing: its name is printable ASCII ended by a NUL within its
// 28 bytes, and each of its two tables' bounds are in order, aligned, and
// within the loaded segments.
std::optional<std::string> bad_record(const Bytes &elf, uint64_t at, const std::vector<Range> &loaded) {
    size_t length = 0;
    while (length < 28 && elf[at + 4 + length] != 0) {
        uint8_t c = elf[at + 4 + length];
        if (c < 0x20 || c > 0x7E)
            return "its module information record's name is not printable ASCII";
        length++;
    }
    if (length == 0 || length == 28)
        return "its module information record's name is empty or not ended by a NUL";
    auto inside = [&](uint64_t address) {
        for (const Range &r : loaded)
            if (address >= r.from && address <= r.to)
                return true;
        return false;
    };
    for (uint64_t field : {36u, 44u}) {
        uint32_t top = get32(elf, at + field), end = get32(elf, at + field + 4);
        if (top > end || top % 4 || end % 4 || !inside(top) || !inside(end))
            return std::string("its module information record's ") + (field == 36 ? "entry" : "import") +
                   " table bounds are not in order within its loaded segments";
    }
    return std::nullopt;
}

// Why the loader could not load this ELF file as the console's module, or
// nothing when it can: a 32-bit little-endian MIPS executable whose program
// headers and loaded segments lie within the file, with the module
// information record in its section .rodata.sceModuleInfo.
std::optional<std::string> not_a_module(const Bytes &elf) {
    if (elf.size() < 4 || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F')
        return "it is not an ELF file";
    if (elf.size() < 52)
        return "its ELF header is cut short";
    if (elf[4] != 1)
        return "it is not a 32-bit ELF file";
    if (elf[5] != 1)
        return "it is not little-endian";
    if (elf[6] != 1)
        return "its ELF version is not 1";
    if (get16(elf, 16) != 2)
        return "it is not a fixed-address executable (ELF type 2)";
    if (get16(elf, 18) != 8)
        return "it is not for MIPS (ELF machine 8)";
    uint64_t size = elf.size();
    uint64_t phoff = get32(elf, 28), phentsize = get16(elf, 42), phnum = get16(elf, 44);
    if (phnum == 0 || phentsize != 32)
        return "it has no program headers of 32 bytes";
    if (phoff + phnum * phentsize > size)
        return "its program headers lie past its end";
    uint32_t entry = get32(elf, 24);
    bool entry_loaded = false;
    std::vector<Range> loaded;
    for (uint64_t i = 0; i < phnum; i++) {
        uint64_t ph = phoff + i * phentsize;
        if (get32(elf, ph) != 1)  // PT_LOAD
            continue;
        uint64_t offset = get32(elf, ph + 4), vaddr = get32(elf, ph + 8), filesz = get32(elf, ph + 16),
                 memsz = get32(elf, ph + 20), flags = get32(elf, ph + 24);
        if (offset + filesz > size)
            return "a loaded segment lies past its end";
        if (filesz > memsz)
            return "a loaded segment is larger in the file than in memory";
        if ((flags & 1) && entry >= vaddr && entry < vaddr + filesz)
            entry_loaded = true;
        // The loader copies each segment to its address: two may not share one.
        for (const Range &r : loaded)
            if (memsz > 0 && vaddr < r.to && r.from < vaddr + memsz) {
                char at[11];
                std::snprintf(at, sizeof at, "0x%08x", (unsigned)std::max(vaddr, r.from));
                return std::string("two of its loaded segments lie at one address, ") + at;
            }
        if (memsz > 0)
            loaded.push_back({vaddr, vaddr + memsz});
    }
    if (!entry_loaded)
        return "its entry point is in no executable segment";
    uint64_t shoff = get32(elf, 32), shentsize = get16(elf, 46), shnum = get16(elf, 48), shstrndx = get16(elf, 50);
    if (shnum == 0 || shentsize != 40 || shoff + shnum * shentsize > size || shstrndx >= shnum)
        return "its section headers are missing or lie past its end";
    uint64_t names = get32(elf, shoff + shstrndx * shentsize + 16);
    uint64_t names_size = get32(elf, shoff + shstrndx * shentsize + 20);
    if (names + names_size > size)
        return "its section names lie past its end";
    static const char kRecord[] = ".rodata.sceModuleInfo";
    for (uint64_t i = 0; i < shnum; i++) {
        uint64_t sh = shoff + i * shentsize;
        uint64_t name = get32(elf, sh);
        if (name + sizeof kRecord > names_size || std::memcmp(&elf[names + name], kRecord, sizeof kRecord) != 0)
            continue;
        if (get32(elf, sh + 4) == 8 || get32(elf, sh + 20) < 52 ||
            (uint64_t)get32(elf, sh + 16) + get32(elf, sh + 20) > size)
            return "its section .rodata.sceModuleInfo does not hold a 52-byte record within the file";
        return bad_record(elf, get32(elf, sh + 16), loaded);
    }
    return "it has no module information (section .rodata.sceModuleInfo)";
}

// Whether bytes are a PNG picture of the game menu's icon size, 144 x 80:
// the signature, then the header chunk with the width and height.
bool is_icon(const Bytes &png) {
    static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (png.size() < 33 || std::memcmp(png.data(), kSignature, sizeof kSignature) != 0)
        return false;
    auto big32 = [&](size_t at) { return (uint32_t)png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
    return big32(16) == 144 && big32(20) == 80;
}

// Where the package goes: OUT itself, or the file a link at OUT names.
// Anything but a regular file or a missing one is refused.
std::variant<std::string, Failure> output_target(const std::string &out) {
    std::filesystem::path target(out);
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) {
        // A link to a missing file makes that file, as a shell's > would.
        std::filesystem::path real = std::filesystem::canonical(target, ec);
        if (ec) {
            real = std::filesystem::read_symlink(target, ec);
            if (!ec && real.is_relative())
                real = target.parent_path() / real;
        }
        if (ec)
            return Failure{1, "cannot write " + quoted(out) + ": " + ec.message()};
        target = real;
    }
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Failure{2, "will not replace " + quoted(out) + ": it is a folder"};
        if (!S_ISREG(st.st_mode))
            return Failure{2, "will not replace " + quoted(out) + ": it is not a regular file"};
    } else if (errno != ENOENT) {
        return Failure{1, "cannot write " + quoted(out) + ": " + std::strerror(errno)};
    }
    return target.string();
}

// Writes bytes to a new file beside target, then renames it over target.
// A file replaced keeps its permissions; a new one gets 0666 less the umask.
std::optional<Failure> write_package(const std::string &out, const std::string &target, const Bytes &bytes) {
    std::filesystem::path path(target);
    std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    int fd = -1;
    std::string tmp;
    for (int serial = 0; fd < 0 && serial < 100; serial++) {
        tmp = (folder / ("." + path.filename().string() + "." + std::to_string(getpid()) + "." +
                         std::to_string(serial) + ".tmp"))
                  .string();
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Failure{1, "cannot write " + quoted(out) + ": " + std::strerror(errno)};
    struct stat was;
    if (stat(target.c_str(), &was) == 0 && S_ISREG(was.st_mode))
        fchmod(fd, was.st_mode & 07777);
    int error = 0;
    size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += (size_t)n;
    }
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    // What is at target now is checked once more: it may have changed since.
    struct stat now;
    if (error == 0 && lstat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
        unlink(tmp.c_str());
        return Failure{2, "will not replace " + quoted(out) + ": it is not a regular file"};
    }
    if (error == 0 && rename(tmp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(tmp.c_str());
        return Failure{1, "cannot write " + quoted(out) + ": " + std::strerror(error)};
    }
    return std::nullopt;
}

// Why a title cannot be the game menu's, or nothing: it is UTF-8 of 1 to
// 127 bytes (with its NUL, PARAM.SFO's 128) with no control character, C0
// or C1, and no code point that UTF-8 may not encode.
std::optional<std::string> bad_title(const std::string &title) {
    if (title.empty() || title.size() > 127)
        return "the title must have 1 to 127 bytes";
    for (size_t i = 0; i < title.size();) {
        auto c = (uint8_t)title[i];
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || title.size() - i <= (size_t)more)
            return "the title is not UTF-8";
        uint32_t code = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; k++) {
            auto d = (uint8_t)title[i + k];
            if ((d & 0xC0) != 0x80)
                return "the title is not UTF-8";
            code = code << 6 | (d & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return "the title is not UTF-8";
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            return "the title holds a control character";
        i += 1 + more;
    }
    return std::nullopt;
}

// Whether text has the form of pattern: A a capital letter, 9 a digit,
// anything else itself.
bool has_form(const std::string &text, const char *pattern) {
    if (text.size() != std::strlen(pattern))
        return false;
    for (size_t i = 0; i < text.size(); i++)
        if (pattern[i] == 'A' ? !(text[i] >= 'A' && text[i] <= 'Z')
                              : pattern[i] == '9' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != pattern[i])
            return false;
    return true;
}

// Why PARAM.SFO cannot say this of the game, or nothing.
std::optional<std::string> bad_game(const Game &game) {
    if (std::optional<std::string> why = bad_title(game.title))
        return why;
    if (!has_form(game.disc_id, "AAAA99999"))
        return "the disc ID must be four capital letters and five digits, not " + quoted(game.disc_id);
    if (!has_form(game.disc_version, "9.99"))
        return "the disc version must be a digit, a point and two digits, not " + quoted(game.disc_version);
    return std::nullopt;
}

// The package's bytes, or why it cannot be made.
std::variant<Bytes, Failure> package(const Game &game, const std::string &module_path,
                                     const std::string &icon_path) {
    std::variant<Bytes, Failure> module = read_input(module_path, "module");
    if (auto *f = std::get_if<Failure>(&module))
        return *f;
    if (std::optional<std::string> why = not_a_module(std::get<Bytes>(module)))
        return Failure{1, quoted(module_path) + " is not a console module: " + *why};
    Bytes icon;
    if (!icon_path.empty()) {
        std::variant<Bytes, Failure> read = read_input(icon_path, "icon");
        if (auto *f = std::get_if<Failure>(&read))
            return *f;
        icon = std::get<Bytes>(read);
        if (!is_icon(icon))
            return Failure{1, quoted(icon_path) + " is not a PNG picture of 144 x 80"};
    }

    // The header: magic, version, then the offsets of the eight parts:
    // PARAM.SFO, ICON0.PNG, ICON1.PMF, PIC0.PNG, PIC1.PNG, SND0.AT3,
    // DATA.PSP, DATA.PSAR. An empty part starts where the next one does.
    const Bytes &elf = std::get<Bytes>(module);
    Bytes sfo = param_sfo(game);
    uint32_t sfo_at = 40;
    uint32_t icon_at = sfo_at + (uint32_t)sfo.size();
    uint32_t data_at = icon_at + (uint32_t)icon.size();
    uint32_t end = data_at + (uint32_t)elf.size();
    Bytes pbp = {0, 'P', 'B', 'P'};
    put32(pbp, 0x00010000);
    for (uint32_t at : {sfo_at, icon_at, data_at, data_at, data_at, data_at, data_at, end})
        put32(pbp, at);
    pbp.insert(pbp.end(), sfo.begin(), sfo.end());
    pbp.insert(pbp.end(), icon.begin(), icon.end());
    pbp.insert(pbp.end(), elf.begin(), elf.end());
    return pbp;
}

int fail(const Failure &f) {
    std::fprintf(stderr, "pack-pbp: %s\n", f.message.c_str());
    return f.status;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool has_icon = false, usage = false;
    std::string icon;
    Game game;
    while (args.size() > 3 && args[0].rfind("--", 0) == 0) {
        if (args[0] == "--icon") {
            has_icon = true;
            icon = args[1];
        } else if (args[0] == "--disc-id") {
            game.disc_id = args[1];
        } else if (args[0] == "--disc-version") {
            game.disc_version = args[1];
        } else {
            usage = true;
            break;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (usage || args.size() != 3) {
        std::fprintf(stderr, "usage: pack-pbp [--icon ICON0.PNG] [--disc-id ID] [--disc-version X.YY] "
                             "TITLE MODULE.elf OUT.PBP\n");
        return 2;
    }
    const std::string &module = args[1], &out = args[2];
    game.title = args[0];
    if (std::optional<std::string> why = bad_game(game))
        return fail({2, *why});
    if (has_icon && icon.empty())
        return fail({2, "the icon's name is empty"});
    std::variant<std::string, Failure> target = output_target(out);
    if (auto *f = std::get_if<Failure>(&target))
        return fail(*f);
    std::variant<Bytes, Failure> pbp = package(game, module, icon);
    if (auto *f = std::get_if<Failure>(&pbp))
        return fail(*f);
    if (std::optional<Failure> f = write_package(out, std::get<std::string>(target), std::get<Bytes>(pbp)))
        return fail(*f);
    return 0;
}
