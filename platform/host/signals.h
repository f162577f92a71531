// The signals that ask to quit: SIGINT, SIGTERM and SIGHUP, less those the
// process was started with ignored (nohup, a background job of a script),
// which stay ignored. They are held from the program's first instruction and
// taken by the thread "psp_signals": the first raises the exit request
// (ending.h), a second ends the process at once, whatever it is doing.
#pragma once

#include <string>

namespace psp {

// Run before anything else in the process: holds the exit signals in every
// thread to come.
void hold_exit_signals();
// Gives them their default action again, for a process that will not run
// the program (it answers its command line instead).
void release_exit_signals();
// Starts the thread that takes them. False, with why set, when it cannot be
// created.
bool start_signal_thread(std::string &why);

}  // namespace psp
