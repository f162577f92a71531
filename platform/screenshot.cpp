/*
 * Turns packed RGB pixels into PNG files through stb_image_write. The save path claims a numbered
 * name in the current folder first, then has the encoder write over the empty file it made, and
 * reports the outcome as a sentence rather than a status.
 */
#include "platform/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/display.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FALLBACK
#include <stb/stb_image_write.h>

namespace psp {

bool write_png(const std::string &path, const uint8_t *rgb, int width, int height) {
    // The stride of width * 3 means rows follow each other without padding.
    return stbi_write_png(path.c_str(), width, height, 3, rgb, width * 3) != 0;
}

std::string save_picture(const std::string &title, const uint8_t *rgb) {
    std::string stem = title.empty() ? "screenshot" : title;
    for (char &c : stem)
        c = (char)tolower((unsigned char)c);
    for (int n = 1; n < 100000; n++) {
        std::string name = stem + "-" + std::to_string(n) + ".png";
        // Taking the name first: two saves never pick the same file.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            // A taken name moves on to the next number; any other error would likely meet every
            // name, so the search ends.
            if (errno == EEXIST)
                continue;
            break;
        }
        close(fd);
        char cwd[4096];
        // Without a readable current folder the message falls back to the bare file name.
        std::string where = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + name : name;
        if (write_png(name, rgb, kLcdWidth, kLcdHeight))
            return "saved the picture to " + where;
        return "cannot write the picture to " + where;
    }
    return "cannot save the picture in the current folder";
}

}  // namespace psp
