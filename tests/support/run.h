// Runs the built program as a user would, with PSP_* settings.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

struct Exit {
    bool exited = false;   // false: killed by a signal, or timed out
    int status = -1;       // exit status, or the signal number when !exited
    bool timed_out = false;
    std::string err;       // everything written to stderr
    double seconds = 0;    // wall time
    double cpu_seconds = 0;  // user + system time of the program
};

// What the program starts with besides its settings: descriptors given to
// it (child fd, the test's open fd), descriptors it finds closed, resource
// limits (RLIMIT_*, value) set for it alone, and signals it finds ignored.
struct Start {
    std::vector<std::pair<int, int>> fds;
    std::vector<int> closed;
    std::vector<std::pair<int, unsigned long>> limits;
    std::vector<int> ignored = {};  // signals it starts with ignored, as under nohup
};

// A running program. Its environment holds only PATH, HOME, DISPLAY-free
// defaults and the settings given ("NAME=value"). native names another
// build of the program, started directly, in place of the one under test.
// args are its command-line arguments; out_path, when given, takes its stdout.
class Program {
public:
    explicit Program(const std::vector<std::string> &env, const std::string &cwd = "", const std::string &native = "",
                     const std::vector<std::string> &args = {}, const std::string &out_path = "",
                     const Start &start = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    pid_t pid() const { return pid_; }
    // Seconds since it was started (just before its exec).
    double age() const;
    void signal(int sig);
    // Waits for the end, killing the program after timeout seconds.
    Exit wait(double timeout);
    // Waits until stderr holds text (or the program ends, or timeout).
    bool wait_for_err(const std::string &text, double timeout);

private:
    void drain(int timeout_ms);
    pid_t pid_ = -1;
    int err_fd_ = -1;
    std::string err_;
    double start_ = 0;
    bool done_ = false;
};

// Runs to the end.
Exit run_program(const std::vector<std::string> &env, double timeout = 60, const std::string &cwd = "",
                 const std::string &native = "", const Start &start = {});

// Waits until the process holds SIGINT, SIGTERM and SIGHUP, as the program
// does from its first instruction on; false when it ends first or timeout
// seconds pass.
bool wait_holds_exit_signals(pid_t pid, double timeout);

// A fresh folder for one test's files, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
};

// True when the program runs under a user-mode emulator (the target build).
inline bool under_emulator() { return GD_EMULATOR[0] != '\0'; }

// Death tests: "threadsafe" starts the test binary anew, which only works
// natively; under an emulator the child is forked instead.
inline const char *death_test_style() { return under_emulator() ? "fast" : "threadsafe"; }

// True in the sanitizer builds, whose frames take several times longer.
inline bool sanitized_build() { return GD_SANITIZED != 0; }

// How much longer than the optimized native build things may take here.
inline double slowdown() { return under_emulator() ? 5.0 : sanitized_build() ? 3.0 : 1.0; }

// Whether stderr holds the stats line PSP_STATS=1 asks for.
bool has_stats_line(const std::string &err);

// The text quoted for a POSIX shell: 'it'\''s'.
std::string shell_quoted(const std::string &s);

std::string read_file(const std::string &path);
// Polls a file until it holds text, for at most timeout seconds.
bool wait_for_file_text(const std::string &path, const std::string &text, double timeout);
std::vector<std::string> read_lines(const std::string &path);
// The lines of a text, each without its newline.
std::vector<std::string> split_lines(const std::string &text);

}  // namespace testing_support
