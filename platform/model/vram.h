// Video memory: 2 MiB at the console's address, also seen through the
// uncached view at the same address with bit 0x40000000 set.
#pragma once

#include <cstdint>
#include <string>

namespace psp {

constexpr uint32_t kVramBase = 0x04000000;
constexpr uint32_t kVramUncached = 0x44000000;
constexpr uint32_t kVramSize = 0x200000;

// Maps both views of one zero-filled memory at their fixed addresses, never
// replacing an existing mapping. Returns false with error set to one line
// naming the range that could not be mapped. Mapping twice is harmless.
bool vram_map(std::string &error);

// True when [addr, addr + size) lies inside one view of video memory.
bool vram_contains(uintptr_t addr, uintptr_t size);

}  // namespace psp
