// The keys the window answers, as --help lists them. The window backend
// handles them; a key added there belongs here too.
#pragma once

#include <vector>

namespace psp {

struct KeyInfo {
    const char *keys;
    const char *does;
};

extern const std::vector<KeyInfo> kWindowKeys;

}  // namespace psp
