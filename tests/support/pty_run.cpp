/*
 * Starts a program on a new pseudo-terminal, with its stderr on a separate pipe, so that a test
 * can type keys, read the output and check how it ended. The constructor forks and executes it;
 * typing and reading then go through the master side. The parent keeps the slave side open to
 * compare the terminal modes afterwards. wait() reaps the child and sets ended_, which tells the
 * destructor whether there is still a process to kill.
 */
#include "tests/support/pty_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace testing_support {

bool wait_until(const std::function<bool()> &done, double timeout) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

PtyRun::PtyRun(std::vector<std::string> settings, winsize ws, const std::string &typed,
               const std::vector<std::string> &args, const std::string &cwd) {
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0 || tcgetattr(slave_, &before_) != 0 ||
        pipe(err_) != 0)
        return;
    type(typed);
    // Added before the pointers below are taken, since growing the vector may move its strings.
    settings.push_back("TSAN_OPTIONS=" GD_TSAN_OPTIONS);
    std::vector<char *> env;
    for (std::string &s : settings)
        env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> words = args;
    std::vector<char *> argv = {(char *)GD_PROGRAM};
    for (std::string &a : words)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    start_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
        // Only a session leader without a controlling terminal can take the slave as its own.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0), dup2(slave_, 1), dup2(err_[1], 2);
        // A blocked signal mask survives execve, so the test's mask is cleared first.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        execve(GD_PROGRAM, argv.data(), env.data());
        _exit(127);
    }
    // While the parent held this write end, err() would never see end of file.
    close(err_[1]);
}

PtyRun::~PtyRun() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, err_[0]})
        if (fd >= 0)
            close(fd);
}

bool PtyRun::running() const {
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so wait() can still collect its status.
    return waitid(P_PID, (id_t)pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

double PtyRun::age() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void PtyRun::signal(int sig) const { kill(pid_, sig); }

void PtyRun::type(const std::string &keys) const { (void)!write(master_, keys.data(), keys.size()); }

std::string PtyRun::read_for(double seconds, const std::string &until) const {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && (until.empty() || out.find(until) == std::string::npos)) {
        pollfd p{master_, POLLIN, 0};
        char buf[65536];
        if (poll(&p, 1, 10) > 0) {
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, (size_t)n);
        }
    }
    return out;
}

int PtyRun::wait(double timeout, bool reading) {
    int status = 0;
    ended_ = wait_until(
        [&] {
            // Draining the output keeps the program from blocking on a full terminal buffer before
            // it can exit.
            if (reading)
                read_for(0.02);
            return waitpid(pid_, &status, WNOHANG) == pid_;
        },
        timeout);
    if (!ended_)
        return -1;
    // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -2;
}

std::string PtyRun::err() const {
    std::string text;
    char buf[4096];
    // Blocks until every write end is closed, so call it once the program has ended.
    for (ssize_t n; (n = read(err_[0], buf, sizeof buf)) > 0;)
        text.append(buf, (size_t)n);
    return text;
}

void PtyRun::expect_modes_back() const {
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
}

}  // namespace testing_support
