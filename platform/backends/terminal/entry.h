// The terminal's entry, in the program; its code is the module
// gradientdemo-terminal.so (libchafa).
#pragma once

#include "platform/backends/backend.h"

namespace psp {

extern const Backend kTerminalBackend;

// The terminal's picture: Auto asks the terminal, then its environment.
enum class TerminalKind { Auto, Kitty, Iterm, Sixels, Symbols };
// PSP_TERMINAL.
TerminalKind terminal_kind(const Settings &s);

// The terminal's images a second at most, by default: kitty, iTerm2 and
// sixel images cost the terminal and the program far more than symbols do.
constexpr int kGraphicsRate = 30;
// PSP_TERMINAL_RATE: images a second at most; 0 when not given, for the
// picture's default.
int terminal_rate(const Settings &s);

}  // namespace psp
