// The stand-in's own host threads, outside the console's thread manager.
#pragma once

#include <cstddef>
#include <string>

namespace psp {

constexpr size_t kHostThreadStack = 1024 * 1024;

// Starts a detached host thread named name running body, with a stack of
// stack bytes. False, with why set, when the system will not create it.
bool start_host_thread(void *(*body)(void *), const char *name, size_t stack, std::string &why);

}  // namespace psp
