// How the scenes program writes its buffers: a record, then the bytes.
#pragma once

#include <cstdint>

namespace art_scenes {

struct Record {
    char label[112];
    uint32_t size;         // bytes that follow
    uint32_t rowstride;    // bytes from one row to the next
    uint32_t pixel_bytes;  // bytes per pixel
    uint32_t reserved;
};

}  // namespace art_scenes
