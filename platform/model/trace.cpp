/*
 * Formats call arguments and results as text and passes finished lines to one writer function.
 * Without a writer tracing is off and lines are dropped.
 */
#include "platform/model/trace.h"

#include <cstdio>

namespace psp {

namespace {
// Set once at start, before any other thread exists.
void (*g_write)(const std::string &text) = nullptr;
// A borrowed pointer, one per thread: the string must outlive its use here.
thread_local const char *t_name = "host";
}  // namespace

std::string trace_format(Str a) {
    if (a.s == nullptr)
        return "0x0";
    std::string out = "\"";
    for (const char *p = a.s; *p; p++) {
        // Unsigned, so that bytes from 0x80 up don't turn negative and print as more than two hex
        // digits.
        unsigned char c = (unsigned char)*p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7f) {
            // Room for four characters and the terminator, as in \x0a for a newline.
            char esc[5];
            snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string trace_format(Hex a) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%x", a.v);
    return buf;
}

std::string trace_format(Result a) {
    // The cast keeps the bits: -2147483388 shows as 0x80000104.
    return a.v < 0 ? trace_format(Hex{(uint32_t)a.v}) : std::to_string(a.v);
}

std::string trace_format(Id a) { return trace_format(Result{a.v}); }

std::string trace_format(const void *a) {
    char buf[24];
    snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)(uintptr_t)a);
    return buf;
}

std::string trace_format(long long a) { return std::to_string(a); }

bool trace_enabled() { return g_write != nullptr; }

void trace_to(void (*write)(const std::string &text)) { g_write = write; }

void trace_write(const std::string &line) {
    if (g_write)
        g_write(line + "\n");
}

const char *current_thread_name() { return t_name; }
void set_current_thread_name(const char *name) { t_name = name; }

}  // namespace psp
