// What the console's loader and the SDK's start-up code do with the
// program, for the start-ups of both of its stand-in homes, the desktop's
// (startup.cpp) and the page's (web/startup.cpp).
#pragma once

#include <functional>
#include <map>
#include <string>

namespace psp {

// The module's name, from its module information record.
std::string module_name();

// The module's version, "1.1".
std::string module_version();

struct Settings;

// Reads the settings from the flags, else from the environment, makes them
// the program's and opens the trace they name, so that the trace starts
// with the program. Nothing, with error set to one line (exit status 2),
// on a bad value or a trace that cannot be written.
const Settings *take_settings(const std::map<std::string, std::string> &flags,
                              const std::function<const char *(const char *)> &environment, std::string &error);

// When the trace is on, its first lines: the module the system loaded and
// the main thread it creates, with their attributes.
void trace_module_loaded();

// The main thread's body: the calling thread becomes the console thread
// "user_main", with the program's attribute word, and runs the program's
// main. Returning from main ends the program, as sceKernelExitGame does.
[[noreturn]] void run_main(int (*program_main)());

}  // namespace psp
