// Call trace: one line per console call, "<thread> <call>(<args>) = <result>".
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace psp {

// A string argument, shown in double quotes.
struct Str {
    const char *s;
};
// A 32-bit result shown in hex: an address or an error code.
struct Hex {
    uint32_t v;
};
// A call result: error codes (negative) in hex, ids and zero in decimal.
struct Result {
    int v;
};
// An id a call is given, shown as results are: a negative one, the error
// code a failed call returned in its place, in hex.
struct Id {
    int v;
};

std::string trace_format(Str a);
std::string trace_format(Hex a);
std::string trace_format(Result a);
std::string trace_format(Id a);
std::string trace_format(const void *a);
std::string trace_format(long long a);
inline std::string trace_format(int a) { return trace_format((long long)a); }
inline std::string trace_format(unsigned a) { return trace_format((long long)a); }

bool trace_enabled();
// Sends the trace's lines, each with its newline, to write: set by the host
// at start, before any other thread exists.
void trace_to(void (*write)(const std::string &text));
void trace_write(const std::string &line);

// The name the calling thread carries in the trace.
const char *current_thread_name();
void set_current_thread_name(const char *name);

template <typename R, typename... A>
void trace_call(const char *call, R result, A... args) {
    if (!trace_enabled())
        return;
    std::string line = std::string(current_thread_name()) + " " + call + "(";
    [[maybe_unused]] const char *sep = "";
    ((line += sep, line += trace_format(args), sep = ", "), ...);
    line += ") = " + trace_format(result);
    trace_write(line);
}

}  // namespace psp
