// Program control: the exit request and the end of the program.
//
// Quit protocol. Request: Ctrl-C, SIGTERM, SIGHUP, PSP_EXIT_AFTER or the
// window raises the exit request; signals are held from the program's first
// instruction, and a request is served once start-up is done. Event: the
// thread "psp_exit" notifies the registered exit callback, which runs on the
// thread that created it while that thread sleeps in sceKernelSleepThreadCB.
// Decision: the program's callback calls sceKernelExitGame. With no exit
// callback registered, or one whose thread has ended or does not take it
// within kCallbackGrace, the request ends the program the same way at once.
// A second signal ends the process at once, whatever it is doing.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace psp {

struct Settings;

constexpr std::chrono::milliseconds kCallbackGrace{1000};

// Run before anything else in the process: holds the exit signals in every
// thread (those not ignored from the start), ignores SIGPIPE and SIGXFSZ,
// fills closed standard descriptors.
void system_prepare();

// Gives the exit signals their default action again, for a process that
// will not run the program (it answers its command line instead).
void system_release_signals();

// Starts the threads that take signals and serve exit requests. False, with
// why set, when they cannot be created.
bool system_start(std::string &why);
// Start-up is done: exit requests are served from now on.
void system_ready();

// Starts a detached host thread named name running body, with a stack of
// stack bytes. False, with why set, when the system will not create it.
bool start_host_thread(void *(*body)(void *), const char *name, size_t stack, std::string &why);

// What the end of the program runs beyond the host's own results: given by
// startup, which knows the backend and the recording, before system_start.
// Any may be nullptr.
struct Ending {
    void (*close_display)();      // lets go of the display, first of all
    void (*abandon_display)();    // in place of close, as the process ends at once; async-signal-safe
    bool (*finish_recording)();   // false when the recording failed
    void (*abandon_recording)();  // removes its unfinished file, as the process ends at once; async-signal-safe
    bool (*leak_checkable)();     // whether the leak checker may scan the process
};
void system_set_ending(const Ending &ending);

// Listens to the display for what the settings ask at its vblanks: the
// stats' frame times, PSP_EXIT_AFTER's count. At start.
void system_listen(const Settings &s);

// Raises the exit request. Later requests are ignored. Never blocks.
void request_exit(const char *why);
bool exit_requested();

// Makes the end of the program exit with status 1: the display it showed on
// failed or went away. Called before the exit request it goes with.
void system_set_failed();

// Ends the process: display, screenshot, stats, recording, trace, then exit
// status 0, or 1 when one of them could not be written or after
// system_set_failed. Every ending that writes the program's results runs
// through here. Never returns; a second caller waits until the first has
// ended the process.
[[noreturn]] void system_exit();

}  // namespace psp
