// The terminal on stdin and stdout, asked at start what it can show (echo
// and line editing off), taken for the picture (raw mode, the alternate
// screen, no cursor), and given back as it was on every way out from the
// moment its modes first change: the end of the program, a stop signal,
// exit(), and, through the backend's abandon that the host calls, a fatal
// signal or an end at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace psp {

constexpr int kTerminalIn = 0;
constexpr int kTerminalOut = 1;

// Keeps the terminal's modes to give back; false (errno set) when stdin
// has none.
bool terminal_save_modes();
// Writes a query and hands what the terminal sends to take, with echo and
// line editing off, until take says the answers are complete or the time
// is up; then the modes are as they were. Bytes not read stay for later.
// After terminal_install_handlers, before terminal_take.
void terminal_ask(const std::string &query, std::chrono::milliseconds limit,
                  const std::function<bool(const char *, size_t)> &take);
// Gives the terminal back before exit() ends the process, and after Ctrl-Z
// until the program goes on; notes SIGWINCH. Once, before terminal_ask.
void terminal_install_handlers();
void terminal_take();
// Async-signal-safe. Gives back what is ours (the modes while asking; the
// screen and the modes once taken); later calls do nothing. The modes come
// back even when the terminal takes no output.
void terminal_give_back();
bool terminal_taken();
// Writes all of p, however long the terminal takes.
bool terminal_write(const char *p, size_t n);
// Whether SIGWINCH came, or the program went on after a stop, since asked.
bool terminal_resized();
bool terminal_continued();

}  // namespace psp
