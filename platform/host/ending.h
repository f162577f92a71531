// The end of the program: the exit request and the end itself.
//
// Quit protocol. Request: Ctrl-C, SIGTERM, SIGHUP (signals.h),
// PSP_EXIT_AFTER or the window raises the exit request; a request is served
// once start-up is done. Event: the thread "psp_exit" notifies the registered
// exit callback, which runs on the thread that created it while that thread
// sleeps in sceKernelSleepThreadCB. Decision: the program's callback calls
// sceKernelExitGame, whose effect the host sets to system_exit. With no exit
// callback registered, or one whose thread has ended or does not take it
// within kCallbackGrace, the request ends the program the same way at once.
#pragma once

#include <chrono>
#include <string>

namespace psp {

constexpr std::chrono::milliseconds kCallbackGrace{1000};

// What the end of the program runs beyond the host's own results: given by
// startup, which knows the backend and the recording, before any thread
// that may end the process starts. Any may be nullptr.
struct Ending {
    void (*close_display)();      // lets go of the display, first of all
    void (*abandon_display)();    // in place of close, as the process ends at once; async-signal-safe
    bool (*finish_recording)();   // false when the recording failed
    void (*abandon_recording)();  // removes its unfinished file, as the process ends at once; async-signal-safe
    bool (*leak_checkable)();     // whether the leak checker may scan the process
};
void set_ending(const Ending &ending);

// Starts the thread that serves exit requests. False, with why set, when it
// cannot be created.
bool start_exit_thread(std::string &why);
// Start-up is done: exit requests are served from now on.
void serve_exit_requests();
bool serving_exit_requests();

// Raises the exit request. Later requests are ignored. Never blocks.
void request_exit(const char *why);

// Makes the end of the program exit with status 1: the display it showed on
// failed or went away. Called before the exit request it goes with.
void system_set_failed();

// Ends the process: display, screenshot, stats, recording, trace, then exit
// status 0, or 1 when one of them could not be written or after
// system_set_failed. Every ending that writes the program's results runs
// through here. Never returns; a second caller waits until the first has
// ended the process.
[[noreturn]] void system_exit();

// For an end at once (a second signal, a fatal one), async-signal-safe:
// undoes what the display changed outside the process (the terminal's
// modes), then removes the files left unfinished (a picture, the recording,
// a trace file created by a start not yet done).
void abandon_display();
void abandon_files();

}  // namespace psp
