#include "platform/backends/terminal/terminal_modes.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace psp {

namespace {

// The alternate screen, no cursor, cleared.
const char kEnter[] = "\033[?1049h\033[?25l\033[0m\033[2J";
// Ends a control string cut short, ends a synchronized update, resets the
// colours, shows the cursor and leaves the alternate screen.
const char kLeave[] = "\033\\\033[?2026l\033[0m\033[?25h\033[?1049l";
// How long the way out waits for a terminal that takes no output.
constexpr int kLeaveLimitMs = 500;

// What the signal handlers share: plain and lock-free.
termios g_saved;                      // the terminal's modes before we changed them
termios g_asking;                     // its modes while it is asked at start
// What of the terminal is ours: nothing, its modes while it is asked, or
// raw mode and the alternate screen.
enum State { kFree, kAsking, kTaken };
std::atomic<int> g_state{kFree};
std::atomic<bool> g_resized{false};   // SIGWINCH came
std::atomic<bool> g_continued{false}; // the program was stopped and goes on

// Writes all of p. With a time limit, only while the terminal takes output
// within it: a stalled link cannot hold up the end of the program.
// Async-signal-safe.
bool write_all(const char *p, size_t n, int limit_ms = -1) {
    while (n > 0) {
        pollfd out{kTerminalOut, POLLOUT, 0};
        if (limit_ms >= 0 && poll(&out, 1, limit_ms) <= 0)
            return false;
        ssize_t k = write(kTerminalOut, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k, n -= (size_t)k;
    }
    return true;
}

termios raw_modes() {
    termios t = g_saved;
    // No echo, no line editing, no signals from keys (Ctrl-C is read as a
    // key), no flow control (Ctrl-S must not freeze the picture).
    t.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG | IEXTEN);
    t.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return t;
}

}  // namespace

void terminal_give_back() {
    int was = g_state.exchange(kFree);
    if (was == kTaken)
        write_all(kLeave, sizeof kLeave - 1, kLeaveLimitMs);
    if (was != kFree)
        tcsetattr(kTerminalIn, TCSANOW, &g_saved);
}

namespace {

void on_stop(int) {
    int was = g_state.load();
    terminal_give_back();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Here again after SIGCONT: the loop takes the terminal anew; the
    // questions at start go on with their modes.
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
    if (was == kTaken) {
        g_continued = true;
    } else if (was == kAsking) {
        g_state = kAsking;
        tcsetattr(kTerminalIn, TCSANOW, &g_asking);
    }
}

void on_resize(int) { g_resized = true; }

void give_back_at_exit() { terminal_give_back(); }

}  // namespace

void terminal_install_handlers() {
    struct sigaction plain {};
    plain.sa_flags = SA_RESTART;
    plain.sa_handler = on_resize;
    sigaction(SIGWINCH, &plain, nullptr);
    plain.sa_handler = on_stop;
    sigaction(SIGTSTP, &plain, nullptr);
    atexit(give_back_at_exit);
}

void terminal_ask(const std::string &query, std::chrono::milliseconds limit,
                  const std::function<bool(const char *, size_t)> &take) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + limit;
    auto left_ms = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        return left > 0 ? (int)left : 0;
    };
    // Answers are read as they come, never echoed; nothing typed is thrown
    // away (TCSANOW, not TCSAFLUSH). From here on every way out gives the
    // modes back.
    g_asking = g_saved;
    g_asking.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    g_asking.c_cc[VMIN] = 0;
    g_asking.c_cc[VTIME] = 0;
    g_state = kAsking;
    tcsetattr(kTerminalIn, TCSANOW, &g_asking);
    if (write_all(query.data(), query.size(), left_ms())) {
        for (int left; (left = left_ms()) > 0;) {
            pollfd in{kTerminalIn, POLLIN, 0};
            int ready = poll(&in, 1, left);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char buf[256];
            ssize_t n = read(kTerminalIn, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || take(buf, (size_t)n))
                break;
        }
    }
    terminal_give_back();
}

bool terminal_save_modes() { return tcgetattr(kTerminalIn, &g_saved) == 0; }

void terminal_take() {
    g_state = kTaken;
    termios t = raw_modes();
    tcsetattr(kTerminalIn, TCSANOW, &t);
    write_all(kEnter, sizeof kEnter - 1);
}

bool terminal_taken() { return g_state == kTaken; }

bool terminal_write(const char *p, size_t n) { return write_all(p, n); }

bool terminal_resized() { return g_resized.exchange(false); }

bool terminal_continued() { return g_continued.exchange(false); }

}  // namespace psp
