// Pictures: the screenshot at exit and the pictures the keys save, as PNG
// files.
#pragma once

#include <cstdint>
#include <string>

namespace psp {

// Writes 8-bit RGB rows as a PNG file, written whole (whole_file.h): a
// failure leaves no file behind. With replace false an existing file is
// never replaced (EEXIST). Returns 0 or the errno of the failure.
int write_png(const std::string &path, const uint8_t *rgb, int width, int height, bool replace = true);

// Removes the temporary file of a picture being written, if any; safe to
// call from any thread at any moment, as the process is ended at once.
void abandon_png();

// Saves an LCD image (480 x 272 RGB) in the current folder as title-N.png, in
// lower case, under the first N not yet taken, never overwriting a file.
// Returns the line that says where it went, or why it could not be saved.
std::string save_picture(const std::string &title, const uint8_t *rgb);

}  // namespace psp
