// Runs the built program on a pseudo-terminal of the test's own, as on an
// ssh link: stdin and stdout the terminal, stderr a pipe.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Polls done until it holds, for at most timeout seconds.
bool wait_until(const std::function<bool()> &done, double timeout);

class PtyRun {
public:
    // settings: the whole environment ("NAME=value"); args: the command
    // line's arguments; typed: what the terminal holds for the program as it
    // starts (keys, answers), as if typed before; cwd: its folder, when not
    // the test's.
    PtyRun(std::vector<std::string> settings, winsize ws, const std::string &typed = "",
           const std::vector<std::string> &args = {}, const std::string &cwd = "");
    ~PtyRun();
    PtyRun(const PtyRun &) = delete;
    PtyRun &operator=(const PtyRun &) = delete;

    bool ok() const { return pid_ > 0; }
    // Whether it still runs; a program that ended stays to be waited for.
    bool running() const;
    // Seconds from the start until now.
    double age() const;
    void signal(int sig) const;
    void type(const std::string &keys) const;

    // What the program writes to the terminal in the next seconds, or until
    // it has written until.
    std::string read_for(double seconds, const std::string &until = "") const;
    // The exit status, 128 + the signal that ended it, or -1 when it hung
    // (then it is killed). Reads on until then when reading.
    int wait(double timeout, bool reading = false);
    // What it wrote to stderr so far.
    std::string err() const;
    // The terminal's modes now, against those before the program.
    void expect_modes_back() const;

private:
    int master_ = -1, slave_ = -1, err_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool ended_ = false;
    termios before_{};
    std::chrono::steady_clock::time_point start_;
};

}  // namespace testing_support
