/*
 * Holds the help text for the window's and the terminal's keys as constant tables of string pairs;
 * no key code or action is bound here, so an edit changes wording only.
 */
#include "platform/backends/keys.h"

namespace psp {

// Built during static initialization, so another file's static initializer must not read it. The
// header's extern gives this const vector external linkage.
const std::vector<KeyInfo> kWindowKeys = {
    {"Esc, or the close button", "quits (through the program's exit callback, exit status 0)"},
    {"Space", "pauses and resumes; the title says which frame is shown; quitting still works while paused"},
    {". or Right", "while paused, lets the program through one vblank wait: one more frame drawn and shown"},
    {"+ or -", "(the keypad's too) the next whole scale up or down, within what fits the desktop"},
    {"F11, or Alt+Enter", "fullscreen on and off, the picture at the largest whole scale with black bars"},
    {"F12", "saves the picture shown as gradientdemo-N.png in the current folder and prints where"},
};

// Ctrl-C and Ctrl-Z reach the terminal backend as bytes 0x03 and 0x1a, and it raises SIGINT and
// SIGTSTP itself.
const std::vector<KeyInfo> kTerminalKeys = {
    {"q or Esc", "quits (through the program's exit callback, exit status 0)"},
    {"Space", "pauses and resumes; quitting still works while paused"},
    {"s", "saves the picture shown as gradientdemo-N.png in the current folder; the status line says where"},
    {"Ctrl-C", "quits as SIGINT does"},
    {"Ctrl-Z", "gives the terminal back and stops the program; fg takes it again"},
};

}  // namespace psp
