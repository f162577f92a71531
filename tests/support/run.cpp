/*
 * Starts a program in a controlled environment, collects its stderr through a pipe and reports how
 * it ended, with file and text helpers for the tests around it. The Program constructor builds
 * environment, arguments and descriptors, then spawns; wait() and wait_for_err() both poll, and
 * both read the pipe through drain(), which appends to the shared err_. Output read by one is
 * therefore still there for the other. Call wait() once, since it reaps the child; a Program
 * destroyed without it kills the child itself.
 */
#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace testing_support {

namespace {

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

Program::Program(const std::vector<std::string> &env, const std::string &cwd, const std::string &native,
                 const std::vector<std::string> &program_args, const std::string &out_path,
                 const Start &start) {
    std::vector<std::string> envs;
    for (char **e = environ; *e; e++) {
        // The test's own settings only, and no desktop unless one is asked for.
        if (strncmp(*e, "PSP_", 4) == 0 || strncmp(*e, "DISPLAY=", 8) == 0 || strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0)
            continue;
        envs.push_back(*e);
    }
    // In the sanitizer builds, any report ends the program with a failure
    // (the options inherited, when set, come first and hold).
    envs.push_back("TSAN_OPTIONS=" GD_TSAN_OPTIONS);
    // A name given twice keeps its first value, as getenv reads it; an
    // emulator passing the environment on would keep the last.
    for (const auto &e : env) {
        // The '=' stays in the name, so PSP_A= does not match PSP_AB=. An inherited variable such
        // as PATH wins over one given here; DISPLAY can be given because the inherited one was
        // dropped above.
        std::string name = e.substr(0, e.find('=') + 1);
        if (std::none_of(envs.begin(), envs.end(), [&](const std::string &s) { return s.rfind(name, 0) == 0; }))
            envs.push_back(e);
    }
    // The pointers lead into the strings of envs, so they are taken only once envs has stopped
    // growing.
    std::vector<char *> envp;
    for (auto &e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> args;
    // Ignored signals stay ignored across exec: a shell sets them, as nohup
    // or a script's background job would, and runs the program in its place.
    if (!start.ignored.empty()) {
        // Signals 1 and 2 give: trap '' 1 2 ; exec "$@". The last "sh" becomes $0, and the
        // arguments added below become "$@". As exec keeps the process, pid_ is the program's own
        // in the end.
        std::string traps = "trap '' ";
        for (int sig : start.ignored)
            traps += std::to_string(sig) + " ";
        args.insert(args.end(), {"/bin/sh", "-c", traps + "; exec \"$@\"", "sh"});
    }
    // Limits for the program alone, through util-linux's prlimit, which
    // sets them and then runs the program in its place.
    if (!start.limits.empty()) {
        args.push_back("/usr/bin/prlimit");
        for (auto [resource, value] : start.limits) {
            const char *name = resource == RLIMIT_AS       ? "--as="
                               : resource == RLIMIT_FSIZE  ? "--fsize="
                               : resource == RLIMIT_NOFILE ? "--nofile="
                               : resource == RLIMIT_STACK  ? "--stack="
                               : resource == RLIMIT_NPROC  ? "--nproc="
                                                           : nullptr;
            if (!name)
                throw std::runtime_error("no prlimit option for resource " + std::to_string(resource));
            // Soft and hard limit are set alike: 64 open files become --nofile=64:64.
            args.push_back(name + std::to_string(value) + ":" + std::to_string(value));
        }
        args.push_back("--");
    }
    if (native.empty()) {
        std::string emulator = GD_EMULATOR;
        // Splits the emulator's command line at white space; an empty one adds no words, and the
        // program is started directly.
        std::istringstream words(emulator);
        for (std::string w; words >> w;)
            args.push_back(w);
        args.push_back(GD_PROGRAM);
    } else {
        args.push_back(native);
    }
    args.insert(args.end(), program_args.begin(), program_args.end());
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipefd[2];
    // Close-on-exec keeps both pipe ends out of the program; the dup2 onto 2 makes a copy without
    // that flag.
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // The actions run in the order they are added. A relative out_path is thus opened in the
    // test's folder, before the chdir, and start.fds can replace the stdin, stdout and stderr set
    // up first.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (!out_path.empty())
        posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (auto [child, mine] : start.fds)
        posix_spawn_file_actions_adddup2(&fa, mine, child);
    for (int fd : start.closed)
        posix_spawn_file_actions_addclose(&fa, fd);
    // Nothing else of the test runner's: the program starts as from a shell.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    // The program starts with default signal handling, whatever the test runner set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Taken before the spawn, so times include the shell, prlimit and emulator starting up.
    start_ = now();
    int rc = posix_spawn(&pid_, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // The test's copy of the write end must go, or the pipe would never reach its end and wait()
    // would read on forever.
    close(pipefd[1]);
    err_fd_ = pipefd[0];
    // posix_spawn returns the error number itself, so rc and not errno is described.
    if (rc != 0)
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + strerror(rc));
}

Program::~Program() {
    // Kills a program that was not waited for, as when a test fails early, and reaps it so that no
    // zombie stays behind.
    if (!done_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0)
        close(err_fd_);
}

// For use before wait() returns: after that the pid is reaped and may belong to another process.
void Program::signal(int sig) { kill(pid_, sig); }

// Does at most one read, after waiting up to timeout_ms for something to come. A hang-up also
// wakes poll; read then gives 0, and err_fd_ becomes -1, which the callers take as the end of
// stderr.
void Program::drain(int timeout_ms) {
    pollfd p{err_fd_, POLLIN, 0};
    if (err_fd_ < 0 || poll(&p, 1, timeout_ms) <= 0)
        return;
    char buf[4096];
    ssize_t n = read(err_fd_, buf, sizeof buf);
    if (n > 0) {
        err_.append(buf, (size_t)n);
    } else {
        close(err_fd_);
        err_fd_ = -1;
    }
}

bool Program::wait_for_err(const std::string &text, double timeout) {
    double end = now() + timeout;
    // Searches all output so far, so text that came earlier or was split between two reads is
    // found. The search comes before the check for the end, so the last output counts too.
    while (err_.find(text) == std::string::npos) {
        if (err_fd_ < 0 || now() > end)
            return false;
        drain(20);
    }
    return true;
}

Exit Program::wait(double timeout) {
    Exit e;
    double end = now() + timeout;
    int status = 0;
    rusage ru{};
    for (;;) {
        // Polls instead of blocking, because a program that fills the pipe would stall until
        // drain() empties it. wait4 also hands over the CPU times.
        pid_t r = wait4(pid_, &status, WNOHANG, &ru);
        if (r == pid_)
            break;
        if (now() > end) {
            kill(pid_, SIGKILL);
            wait4(pid_, &status, 0, &ru);
            e.timed_out = true;
            break;
        }
        drain(5);
    }
    done_ = true;
    e.seconds = now() - start_;
    // Output written just before the end may still be in the pipe; reads on until its end.
    while (err_fd_ >= 0)
        drain(100);
    e.err = err_;
    e.exited = !e.timed_out && WIFEXITED(status);
    // An exit(3) gives exited and 3; a crash by SIGSEGV gives 11 without exited. After a timeout
    // this is normally SIGKILL's 9, or -1 if the program exited by itself just before the kill.
    e.status = e.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    e.cpu_seconds = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    return e;
}

double Program::age() const { return now() - start_; }

Exit run_program(const std::vector<std::string> &env, double timeout, const std::string &cwd,
                 const std::string &native, const Start &start) {
    Program p(env, cwd, native, {}, "", start);
    return p.wait(timeout);
}

namespace {
// Whether the exit signals are held in the process (false once it has ended).
bool holds_exit_signals(pid_t pid) {
    for (const std::string &line : read_lines("/proc/" + std::to_string(pid) + "/status"))
        if (line.rfind("SigBlk:", 0) == 0) {
            // SigBlk is a hexadecimal mask with signal n at bit n - 1: SIGHUP 1, SIGINT 2 and
            // SIGTERM 15 make 0x4003. All three must be set; other blocked signals don't matter.
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            unsigned long long want = 1ULL << (SIGINT - 1) | 1ULL << (SIGTERM - 1) | 1ULL << (SIGHUP - 1);
            return (mask & want) == want;
        }
    return false;
}
}  // namespace

bool has_stats_line(const std::string &err) {
    // The line may follow other output, but "missed" must stand on the same line as the frame
    // count.
    return std::regex_search(err, std::regex("(^|\n)gradientdemo: [0-9]+ frames?( |,)[^\n]* missed"));
}

bool wait_holds_exit_signals(pid_t pid, double timeout) {
    for (double end = now() + timeout; now() < end;)
        if (holds_exit_signals(pid))
            return true;
    return false;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "gradientdemo-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in tmpl, so dir_ is set afterwards.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which in a destructor would
    // end the test run.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// A file that is missing or can't be opened reads as empty; wait_for_file_text relies on this
// while the file does not exist yet.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string shell_quoted(const std::string &s) {
    std::string q = "'";
    // Within single quotes only the quote itself is special: it closes the string, adds an escaped
    // quote and opens the string again.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool wait_for_file_text(const std::string &path, const std::string &text, double timeout) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    // Looks before checking the time, so even a zero timeout reads the file once.
    while (read_file(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, but empty lines between others stay: "a\n\nb\n" gives
    // "a", "" and "b".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> read_lines(const std::string &path) { return split_lines(read_file(path)); }

}  // namespace testing_support
