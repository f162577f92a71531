// Program control: the exit request and the end of the program.
//
// Quit protocol: a request (Ctrl-C, SIGTERM, SIGHUP, PSP_EXIT_AFTER, the
// window) notifies the registered exit callback, which runs on the thread
// that created it while that thread sleeps in sceKernelSleepThreadCB. The
// callback decides: the program's calls sceKernelExitGame. With no exit
// callback registered, the request ends the program the same way at once.
#pragma once

namespace psp {

// Raises the exit request. Later requests are ignored.
void request_exit(const char *why);
bool exit_requested();

// Ends the process: display, screenshot, stats, recording, trace, then exit
// status 0 (1 when the screenshot or the recording could not be written).
// Never returns; a second caller waits until the first has ended the process.
[[noreturn]] void system_exit();

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every
// thread created after it) and starts the thread that turns them into exit
// requests. A second Ctrl-C ends the program at once.
void start_signal_thread();

}  // namespace psp
