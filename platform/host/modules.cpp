#include "platform/host/modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/model/trace.h"
#include "gd_build_id.h"

namespace psp {

namespace {

std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The program's own folder, absolute: from /proc, or else from the path it
// was started by, resolved; empty when neither tells. Never a bare name,
// which dlopen would look for along the library path.
std::string program_folder() {
    char path[PATH_MAX];
    std::string program;
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        program.assign(path, (size_t)n);
    } else if (const char *started = (const char *)getauxval(AT_EXECFN); started && realpath(started, path)) {
        program = path;
    }
    if (program.empty() || program[0] != '/')
        return "";
    return folder_of(program);
}

// Who the program trusts with its code: root and the user running it.
bool trusted(const struct stat &st) { return st.st_uid == 0 || st.st_uid == geteuid(); }

// Whether anyone else may write to it: all users, or a group not the user's.
bool others_may_write(const struct stat &st) {
    return (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != getegid());
}

// Why a module in the folder dir would not be the program's own: dir, or a
// folder above it, is another user's, or others may write to it without
// the sticky bit (which keeps them from renaming or removing what is not
// theirs). Empty when nothing does.
std::string unsafe_folder(std::string dir) {
    for (;;) {
        struct stat st;
        std::string shown = trace_format(Str{dir.c_str()});
        if (stat(dir.c_str(), &st) != 0)
            return "its folder " + shown + ": " + strerror(errno);
        if (!trusted(st))
            return "its folder " + shown + " is another user's (uid " + std::to_string(st.st_uid) + ")";
        if (others_may_write(st) && !(st.st_mode & S_ISVTX))
            return "others may write to its folder " + shown;
        if (dir == "/")
            return "";
        dir = folder_of(dir);
    }
}

bool read_at(int fd, uint64_t offset, void *out, size_t size) {
    return pread(fd, out, size, (off_t)offset) == (ssize_t)size;
}

template <typename T>
bool read_table(int fd, uint64_t offset, uint64_t count, std::vector<T> &out) {
    out.resize(count);
    return count == 0 || read_at(fd, offset, out.data(), count * sizeof(T));
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kElfData = ELFDATA2LSB;
#else
constexpr unsigned char kElfData = ELFDATA2MSB;
#endif
constexpr unsigned char kElfClass = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;

// Reads the module's headers, all of which lie within its size, and the
// first member of its entry record, as its file holds them: nothing of it
// is mapped, nothing run. Why it is not whole, or not one of the program's
// modules, or empty with build set.
std::string read_module(int fd, uint64_t size, const char *symbol, size_t record_size, uint64_t &build) {
    const std::string not_a_library = "it is not a shared library of this machine";
    ElfW(Ehdr) eh;
    if (size < sizeof eh || !read_at(fd, 0, &eh, sizeof eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != kElfClass || eh.e_ident[EI_DATA] != kElfData || eh.e_type != ET_DYN ||
        eh.e_phentsize != sizeof(ElfW(Phdr)) || eh.e_shentsize != sizeof(ElfW(Shdr)))
        return not_a_library;
    // The bytes its headers say it holds, and so what mapping it would read.
    uint64_t need = sizeof eh;
    auto holds = [&](uint64_t offset, uint64_t length) {
        need = std::max(need, offset > UINT64_MAX - length ? UINT64_MAX : offset + length);
    };
    auto cut_short = [&] {
        return "it is cut short: " + std::to_string(size) + " bytes of at least " + std::to_string(need);
    };
    holds(eh.e_phoff, (uint64_t)eh.e_phnum * sizeof(ElfW(Phdr)));
    holds(eh.e_shoff, (uint64_t)eh.e_shnum * sizeof(ElfW(Shdr)));
    if (need > size)
        return cut_short();
    std::vector<ElfW(Phdr)> segments;
    std::vector<ElfW(Shdr)> sections;
    if (!read_table(fd, eh.e_phoff, eh.e_phnum, segments) || !read_table(fd, eh.e_shoff, eh.e_shnum, sections))
        return not_a_library;
    for (const ElfW(Phdr) &p : segments)
        holds(p.p_offset, p.p_filesz);
    for (const ElfW(Shdr) &s : sections)
        if (s.sh_type != SHT_NOBITS)
            holds(s.sh_offset, s.sh_size);
    if (need > size)
        return cut_short();

    // The entry record, among the symbols it exports.
    const std::string no_record = std::string("it has no entry record ") + symbol;
    for (const ElfW(Shdr) &s : sections) {
        if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size() || s.sh_entsize != sizeof(ElfW(Sym)))
            continue;
        const ElfW(Shdr) &names = sections[s.sh_link];
        std::vector<ElfW(Sym)> symbols;
        std::vector<char> text;
        if (!read_table(fd, s.sh_offset, s.sh_size / sizeof(ElfW(Sym)), symbols) ||
            !read_table(fd, names.sh_offset, names.sh_size, text))
            return not_a_library;
        text.push_back('\0');
        for (const ElfW(Sym) &sym : symbols) {
            if (sym.st_name >= text.size() || strcmp(&text[sym.st_name], symbol) != 0)
                continue;
            if (sym.st_size != record_size)
                return "it was built by another build of the program";
            for (const ElfW(Phdr) &p : segments)
                if (p.p_type == PT_LOAD && sym.st_value >= p.p_vaddr &&
                    sym.st_value - p.p_vaddr + sizeof build <= p.p_filesz)
                    return read_at(fd, sym.st_value - p.p_vaddr + p.p_offset, &build, sizeof build) ? ""
                                                                                                  : not_a_library;
            return no_record;
        }
    }
    return no_record;
}

// Why the module opened as fd, found at path, is not the program's own, or
// empty when it is.
std::string refusal(int fd, const std::string &path, const char *symbol, size_t size) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (!trusted(st))
        return "it is another user's (uid " + std::to_string(st.st_uid) + ")";
    if (others_may_write(st))
        return "others may write to it";
    // The folders it lies in, through any link to it, and where it was
    // looked for.
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return strerror(errno);
    if (std::string why = unsafe_folder(folder_of(real)); !why.empty())
        return why;
    if (realpath(folder_of(path).c_str(), real))
        if (std::string why = unsafe_folder(real); !why.empty())
            return why;
    uint64_t build = 0;
    if (std::string why = read_module(fd, (uint64_t)st.st_size, symbol, size, build); !why.empty())
        return why;
    return build == GD_BUILD_ID ? "" : "it was built by another build of the program";
}

// "a", "a and b", "a, b and c".
std::string listed(const std::string &packages) {
    std::string out, word;
    std::vector<std::string> words;
    // One step past the end, so that the last word is stored without a trailing space.
    for (size_t at = 0; at <= packages.size(); at++) {
        if (at == packages.size() || packages[at] == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += packages[at];
        }
    }
    for (size_t i = 0; i < words.size(); i++)
        out += (i == 0 ? "" : i + 1 < words.size() ? ", " : " and ") + words[i];
    return out;
}

std::string install(const char *packages) {
    std::string what = std::string(packages).find(' ') == std::string::npos ? "package " : "packages ";
    return "install the Debian " + what + listed(packages);
}

}  // namespace

const void *load_module(const char *name, const char *symbol, size_t size, const char *packages, std::string &why,
                        ModuleFailure &failure) {
    std::string folder = program_folder();
    if (folder.empty()) {
        failure = ModuleFailure::Refused;
        why = "its module cannot be found: the program cannot tell its own folder";
        return nullptr;
    }
    std::string file = std::string("/gradientdemo-") + name + ".so";
    std::string base = folder == "/" ? "" : folder;
    std::string beside = base + file, installed = base + "/" GD_INSTALLED_MODULES + file;
    struct stat st;
    std::string path = lstat(beside.c_str(), &st) != 0 && lstat(installed.c_str(), &st) == 0 ? installed : beside;

    auto refused = [&](const std::string &reason) -> const void * {
        failure = ModuleFailure::Refused;
        why = "its module " + trace_format(Str{path.c_str()}) + " is refused: " + reason;
        return nullptr;
    };
    // Opened without waiting (a FIFO named so would hold the start for as
    // long as nobody writes to it), and checked as it is.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int error = errno;
        failure = error == ENOENT ? ModuleFailure::Missing : ModuleFailure::Refused;
        why = "its module does not load (" + path + ": " + strerror(error) + ")" +
              (error == ENOENT ? "; " + install(packages) : "");
        return nullptr;
    }
    std::string problem = refusal(fd, path, symbol, size);
    close(fd);
    if (!problem.empty())
        return refused(problem);

    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *error = dlerror();
        std::string cause = error ? error : "dlopen failed";
        // A library it needs is not there: the packages that hold it are
        // missing. Else the system could not load it (memory, a limit).
        bool missing = cause.find("cannot open shared object file: No such file or directory") != std::string::npos;
        failure = missing ? ModuleFailure::Missing : ModuleFailure::Failed;
        why = "its module does not load (" + cause + ")" + (missing ? "; " + install(packages) : "");
        return nullptr;
    }
    const void *found = dlsym(module, symbol);
    uint64_t loaded = 0;
    if (found)
        memcpy(&loaded, found, sizeof loaded);
    if (!found || loaded != GD_BUILD_ID)
        return refused(found ? "it was built by another build of the program" : "it has no entry record " +
                                                                                    std::string(symbol));
    return found;
}

}  // namespace psp
