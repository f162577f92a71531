#pragma once

#include <cstdint>
#include <string>

namespace psp {

// Writes 8-bit RGB rows as a PNG file. Returns false on failure.
bool write_png(const std::string &path, const uint8_t *rgb, int width, int height);

// Saves an LCD image (480 x 272 RGB) in the current folder as title-N.png, in
// lower case, under the first N not yet taken, never overwriting a file.
// Returns the line that says where it went, or why it could not be saved.
std::string save_picture(const std::string &title, const uint8_t *rgb);

}  // namespace psp
