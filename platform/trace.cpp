/*
 * Formats call arguments as text and writes trace lines to one shared stream. A mutex guards the
 * stream, so lines from different threads do not mix; while it is null, writing and flushing do
 * nothing. Each thread carries its own name for use in the lines.
 */
#include "platform/trace.h"

#include <cstdio>
#include <mutex>

namespace psp {

namespace {
std::mutex g_mutex;
FILE *g_out = nullptr;
// Holds the pointer, not a copy, so the text must outlive its use by the thread.
thread_local const char *t_name = "host";
}  // namespace

std::string trace_format(Str a) {
    if (a.s == nullptr)
        return "0x0";
    std::string out = "\"";
    for (const char *p = a.s; *p; p++) {
        // Unsigned, so bytes from 0x80 up do not turn negative and pass for control characters.
        unsigned char c = (unsigned char)*p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7f) {
            // Room for a backslash, x, two hex digits and the NUL: a newline becomes \x0a.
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
    // Negative results print as their 32-bit pattern, so -1 gives 0xffffffff, while 5 stays 5.
    return a.v < 0 ? trace_format(Hex{(uint32_t)a.v}) : std::to_string(a.v);
}

std::string trace_format(const void *a) {
    char buf[24];
    snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)(uintptr_t)a);
    return buf;
}

std::string trace_format(long long a) { return std::to_string(a); }

bool trace_enabled() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_out != nullptr;
}

bool trace_open(const std::string &where) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (where == "-") {
        g_out = stderr;
        return true;
    }
    g_out = fopen(where.c_str(), "w");
    // Line buffering hands each line on at its newline, so finished lines survive a sudden end of
    // the process.
    if (g_out)
        setvbuf(g_out, nullptr, _IOLBF, 0);
    return g_out != nullptr;
}

void trace_write(const std::string &line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_out) {
        fputs(line.c_str(), g_out);
        fputc('\n', g_out);
    }
}

void trace_flush() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_out)
        fflush(g_out);
}

const char *current_thread_name() { return t_name; }
void set_current_thread_name(const char *name) { t_name = name; }

}  // namespace psp
