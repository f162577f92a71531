/*
 * Two fixed tables of help text, one for a window and one for a terminal; adding a row changes
 * what is listed, not what a key does.
 */
#include "platform/keys.h"

namespace psp {

// Filled during static initialization, so initializers of globals in other files can't rely on it.
const std::vector<KeyInfo> kWindowKeys = {
    {"Esc, or the close button", "quits (through the program's exit callback, exit status 0)"},
    {"Space", "pauses and resumes; quitting still works while paused"},
    {"F12", "saves the picture shown as gradientdemo-N.png in the current folder and prints where"},
};

const std::vector<KeyInfo> kTerminalKeys = {
    {"q or Esc", "quits (through the program's exit callback, exit status 0)"},
    {"Space", "pauses and resumes; quitting still works while paused"},
    {"s", "saves the picture shown as gradientdemo-N.png in the current folder; the status line says where"},
    {"Ctrl-C", "quits as SIGINT does"},
    {"Ctrl-Z", "gives the terminal back and stops the program; fg takes it again"},
};

}  // namespace psp
