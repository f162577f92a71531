#include "platform/host/screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <vector>

#include "platform/model/display.h"
#include "platform/model/trace.h"

namespace psp {
namespace {
// stb_image_write uses what its allocator returns unchecked: running out of
// memory throws instead, out of the encoder, and write_png reports it.
void *checked_malloc(size_t size) {
    if (void *p = malloc(size))
        return p;
    throw std::bad_alloc();
}
void *checked_realloc(void *old, size_t size) {
    if (void *p = realloc(old, size))
        return p;
    throw std::bad_alloc();
}
}  // namespace
}  // namespace psp

#define STBIW_MALLOC(size) psp::checked_malloc(size)
#define STBIW_REALLOC(p, size) psp::checked_realloc(p, size)
#define STBIW_FREE(p) free(p)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace psp {

namespace {

// The temporary file being written, for abandon_png.
char g_pending[PATH_MAX];
std::atomic<bool> g_has_pending{false};
std::atomic<unsigned> g_serial{0};
// One picture at a time: F12 and the screenshot at exit may meet.
std::mutex g_mutex;

void append(void *context, void *data, int size) {
    auto *bytes = (std::vector<uint8_t> *)context;
    bytes->insert(bytes->end(), (uint8_t *)data, (uint8_t *)data + size);
}

int write_all(int fd, const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? errno : EIO;
        done += (size_t)w;
    }
    return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

std::string write_target(const std::string &path) {
    // A link is written through, as a plain write would: the file goes
    // beside the file it names, and the link stays.
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        std::filesystem::path real = std::filesystem::canonical(path, ec);
        if (!ec)
            return real.string();
    }
    return path;
}

int create_beside(const std::string &target, std::string &tmp, int &fd) {
    std::filesystem::path file(target);
    std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    do {
        tmp = (folder / ("." + file.filename().string() + "." + std::to_string(getpid()) + "." +
                         std::to_string(g_serial++) + ".tmp"))
                  .string();
        if (tmp.size() >= PATH_MAX)
            return ENAMETOOLONG;
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0)
        return errno;
    // A file replaced keeps its permissions.
    struct stat was;
    if (stat(target.c_str(), &was) == 0)
        fchmod(fd, was.st_mode & 07777);
    return 0;
}

int put_in_place(const std::string &tmp, const std::string &target, bool replace) {
    if (replace)
        return rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link never replaces either.
    if (link(tmp.c_str(), target.c_str()) != 0)
        return errno;
    unlink(tmp.c_str());
    return 0;
}

int write_png(const std::string &path, const uint8_t *rgb, int width, int height, bool replace) {
    std::vector<uint8_t> bytes;
    try {
        if (!stbi_write_png_to_func(append, &bytes, width, height, 3, rgb, width * 3))
            return ENOMEM;
    } catch (const std::bad_alloc &) {
        return ENOMEM;  // what the encoder held is lost: the program is ending
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string target = write_target(path);
    std::string tmp;
    int fd = -1;
    if (int error = create_beside(target, tmp, fd))
        return error;
    memcpy(g_pending, tmp.c_str(), tmp.size() + 1);
    g_has_pending = true;
    int error = write_all(fd, bytes);
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = put_in_place(tmp, target, replace);
    if (error != 0)
        unlink(tmp.c_str());
    g_has_pending = false;
    return error;
}

void abandon_png() {
    if (g_has_pending)
        unlink(g_pending);
}

std::string save_picture(const std::string &title, const uint8_t *rgb) {
    std::string stem = title.empty() ? "screenshot" : title;
    for (char &c : stem)
        c = (char)tolower((unsigned char)c);
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    for (int n = 1; n < 100000; n++) {
        std::string name = stem + "-" + std::to_string(n) + ".png";
        std::string where = trace_format(Str{(folder / name).c_str()});
        // Never replacing: two saves never take the same name.
        int error = write_png(name, rgb, kLcdWidth, kLcdHeight, false);
        if (error == EEXIST)
            continue;
        if (error == 0)
            return "saved the picture to " + where;
        return "cannot save the picture to " + where + ": " + strerror(error);
    }
    return "cannot save the picture in " + trace_format(Str{folder.c_str()}) + ": every name is taken";
}

}  // namespace psp
