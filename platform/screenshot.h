#pragma once

#include <cstdint>
#include <string>

namespace psp {

// Writes 8-bit RGB rows as a PNG file. Returns false on failure.
bool write_png(const std::string &path, const uint8_t *rgb, int width, int height);

}  // namespace psp
