#include "platform/host/screenshot.h"

#include <stdio.h>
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

}  // namespace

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
    g_pending.set(tmp);
    int error = write_whole(fd, bytes.data(), bytes.size());
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = put_in_place(tmp, target, replace);
    if (error != 0)
        unlink(tmp.c_str());
    g_pending.clear();
    return error;
}

void abandon_png() { g_pending.abandon(); }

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
