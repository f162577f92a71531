#include "platform/host/screenshot.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <vector>

#include "platform/host/whole_file.h"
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
PendingFile g_pending;
// One picture at a time: F12 and the screenshot at exit may meet.
std::mutex g_mutex;

void append(void *context, void *data, int size) {
    auto *bytes = (std::vector<uint8_t> *)context;
    bytes->insert(bytes->end(), (uint8_t *)data, (uint8_t *)data + size);
}

// The picture as a PNG file's bytes. 0, or the errno of the failure.
int encode_png(const uint8_t *rgb, int width, int height, std::vector<uint8_t> &bytes) {
    try {
        if (!stbi_write_png_to_func(append, &bytes, width, height, 3, rgb, width * 3))
            return ENOMEM;
    } catch (const std::bad_alloc &) {
        return ENOMEM;  // what the encoder held is lost: the program is ending
    }
    return 0;
}

// Writes the bytes whole to a new temporary file beside target, whose path
// it sets in tmp. 0, or the errno of the failure, which leaves no file. With
// g_mutex held; g_pending holds tmp until the caller clears it.
int write_beside(const std::string &target, const std::vector<uint8_t> &bytes, std::string &tmp) {
    int fd = -1;
    if (int error = create_beside(target, tmp, fd))
        return error;
    g_pending.set(tmp);
    int error = write_whole(fd, bytes.data(), bytes.size());
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        unlink(tmp.c_str());
        g_pending.clear();
    }
    return error;
}

}  // namespace

int write_png(const std::string &path, const uint8_t *rgb, int width, int height, bool replace) {
    std::vector<uint8_t> bytes;
    if (int error = encode_png(rgb, width, height, bytes))
        return error;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string target = write_target(path), tmp;
    if (int error = write_beside(target, bytes, tmp))
        return error;
    int error = put_in_place(tmp, target, replace);
    if (error != 0)
        unlink(tmp.c_str());
    g_pending.clear();
    return error;
}

void abandon_png() { g_pending.abandon(); }

std::string save_picture(const std::string &title, const uint8_t *rgb) {
    constexpr int kNames = 100000;
    std::string stem = title.empty() ? "screenshot" : title;
    for (char &c : stem)
        c = (char)tolower((unsigned char)c);
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    auto name = [&](int n) { return stem + "-" + std::to_string(n) + ".png"; };
    auto where = [&](int n) { return trace_format(Str{(folder / name(n)).c_str()}); };
    std::lock_guard<std::mutex> lock(g_mutex);
    // Encoded and written once, under the first name not taken: never
    // replacing a file, so that two saves never take the same name, and
    // going on to the next when another took it meanwhile.
    int n = 1;
    struct stat st;
    while (n < kNames && lstat(name(n).c_str(), &st) == 0)
        n++;
    if (n == kNames)
        return "cannot save the picture in " + trace_format(Str{folder.c_str()}) + ": every name is taken";
    std::vector<uint8_t> bytes;
    std::string tmp;
    int error = encode_png(rgb, kLcdWidth, kLcdHeight, bytes);
    if (error == 0)
        error = write_beside(name(n), bytes, tmp);
    if (error != 0)
        return "cannot save the picture to " + where(n) + ": " + strerror(error);
    while ((error = put_in_place(tmp, name(n), false)) == EEXIST && n + 1 < kNames)
        n++;
    unlink(tmp.c_str());
    g_pending.clear();
    return error == 0 ? "saved the picture to " + where(n) : "cannot save the picture to " + where(n) + ": " + strerror(error);
}

}  // namespace psp
