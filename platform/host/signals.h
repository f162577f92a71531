// The signals that ask to quit: SIGINT, SIGTERM and SIGHUP, less those the
// process was started with ignored (nohup, a background job of a script),
// which stay ignored. They are held from the program's first instruction and
// taken by the thread "psp_signals": the first raises the exit request
// (ending.h), a second ends the process at once, whatever it is doing. A
// request that start-up has not served kStartGrace after it came (start-up
// waits on what does not answer: a display server, a file system) ends the
// process at once too.
#pragma once

#include <chrono>
#include <string>

namespace psp {

constexpr std::chrono::seconds kStartGrace{2};

// Run before anything else in the process: holds the exit signals in every
// thread to come.
void hold_exit_signals();
// Signals whose default ends the process (a crash, SIGQUIT, SIGABRT,
// SIGUSR1, ...), less those it was started with ignored: the display's
// changes are undone and the unfinished files removed (abandon_display,
// abandon_files), then the signal takes its course. Before any thread
// starts.
void catch_fatal_signals();
// Gives them their default action again, for a process that will not run
// the program (it answers its command line instead).
void release_exit_signals();
// Starts the thread that takes them. False, with why set, when it cannot be
// created.
bool start_signal_thread(std::string &why);

}  // namespace psp
