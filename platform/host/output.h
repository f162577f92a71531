// The stand-in's text outputs: standard error and the trace file.
//
// Writes never raise SIGPIPE or SIGXFSZ: a closed pipe or a file-size limit
// is a failed write like any other, kept as the output's error. While the
// program runs, a write waits for a slow reader as long as it takes; once
// the exit is under way, an output that takes nothing for kStallLimit is
// given up, so that no reader can hold the program's end.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

namespace psp {

constexpr std::chrono::seconds kStallLimit{3};

class Output {
public:
    // Opens a file for writing (a link's file, which it creates when it is
    // not there), without waiting for a FIFO's reader: a FIFO that nobody
    // reads is refused. Nothing is emptied: a regular file keeps what it
    // holds, and what is written is held, until release. created is the
    // file it created, or empty. False, with why set, on failure.
    bool open(const std::string &path, std::string &created, std::string &why);
    // Empties the file it holds writes for and writes them. False when that
    // failed (then the output has failed).
    bool release();
    // Writes to standard error, through a descriptor of its own that never
    // blocks when fd 2 is a pipe or a terminal.
    void open_stderr();

    // Writes all of the text, or records why not. False once the output has
    // failed; later writes are dropped.
    bool write(const std::string &text);
    bool write(const char *text, size_t size);
    bool failed() const;
    // Why the output failed ("No space left on device", ...).
    std::string error() const;
    // The descriptor, for a last word that takes no lock (the second signal).
    int fd() const { return fd_; }

private:
    bool write_locked(const char *p, size_t n);
    mutable std::mutex mutex_;
    int fd_ = -1;
    bool nonblocking_ = false;
    int errno_ = 0;
    bool holding_ = false;
    std::string held_;
};

// Why a file that will be written whole at exit (a picture, a recording)
// cannot be at path: "it is a folder" or "it is not a regular file" (a FIFO
// or a device, whose reader could hold the end for ever), or nullptr when
// path is a regular file or none yet.
const char *not_a_file(const std::string &path);

// Standard error, as the stand-in writes its own lines.
Output &standard_error();
// Writes "gradientdemo: <line>" on standard error. False when it failed.
bool say(const std::string &line);
// A file as the stand-in's lines name it: its absolute path, quoted and
// escaped as the trace writes strings.
std::string shown_path(const std::string &path);
// A value from the environment (TERM, DISPLAY) as a line shows it: as it is
// when plain, else quoted and escaped as the trace writes strings, so that
// none of its bytes reaches a terminal as a control.
std::string shown_value(const char *value);

// Opens the call trace: a file name, or "-" for stderr. False, with why
// set, when the file cannot be opened. A regular file is emptied only by
// trace_commit: until then it keeps what it holds, and the trace's lines
// wait in memory, so that a start that is refused loses nothing.
bool trace_open(const std::string &where, std::string &why);
// Start-up can no longer refuse: the trace file is emptied and written.
void trace_commit();
// A start refused before trace_commit, or the process ending at once: a
// trace file the program created is removed; any other stays as it was.
// Async-signal-safe.
void trace_withdraw();
// At exit: says so once when a trace write failed, and returns false then.
bool trace_finish();

// From now on outputs that take nothing for kStallLimit are given up.
void outputs_exiting();

// Points closed descriptors 0, 1 and 2 at /dev/null, so that files the
// stand-in opens never take their numbers; ignores SIGPIPE and SIGXFSZ;
// gives the lines libraries write to stderr the program's prefix.
void outputs_prepare();
// Whether descriptor fd (0, 1 or 2) was closed when the process started.
bool closed_at_start(int fd);

}  // namespace psp
