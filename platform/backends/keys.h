// The keys the window and the terminal answer, as --help lists them. The
// backends handle them; a key added there belongs here too.
#pragma once

#include <vector>

namespace psp {

struct KeyInfo {
    const char *keys;
    const char *does;
};

extern const std::vector<KeyInfo> kWindowKeys;
extern const std::vector<KeyInfo> kTerminalKeys;

}  // namespace psp
