#include "platform/host/output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/host/whole_file.h"
#include "platform/model/trace.h"

namespace psp {

namespace {

using Clock = std::chrono::steady_clock;

// When the exit got under way. Its lock is never held while anything is
// written. (A 64-bit atomic would need libatomic on 32-bit MIPS.)
struct Exiting {
    std::mutex mutex;
    bool started = false;
    Clock::time_point since;
};
Exiting &exiting() {
    static Exiting *e = new Exiting;
    return *e;
}

// Which of descriptors 0, 1 and 2 the process started without; set before
// any thread exists.
unsigned g_closed_at_start = 0;

// Whether the output has taken nothing for too long, counted from the later
// of the start of the wait and the start of the exit.
bool stalled(Clock::time_point waiting_since) {
    Exiting &e = exiting();
    std::lock_guard<std::mutex> lock(e.mutex);
    return e.started && Clock::now() - std::max(waiting_since, e.since) >= kStallLimit;
}

// What the libraries write to the C library's stderr (x264's own lines, for
// one) goes out as the stand-in's lines do: through standard_error, each
// line with the program's prefix. The stream's lock is held meanwhile; no
// allocation, as memory running out is what a library may be telling.
ssize_t write_library_text(void *, const char *text, size_t size) {
    static bool line_start = true;
    static const char prefix[] = "gradientdemo: ";
    char out[512];
    size_t n = 0;
    for (size_t i = 0; i < size; i++) {
        if (n + sizeof prefix > sizeof out) {
            standard_error().write(out, n);
            n = 0;
        }
        if (line_start) {
            memcpy(out + n, prefix, sizeof prefix - 1);
            n += sizeof prefix - 1;
        }
        out[n++] = text[i];
        line_start = text[i] == '\n';
    }
    if (n > 0)
        standard_error().write(out, n);
    return (ssize_t)size;
}

}  // namespace

bool Output::open(const std::string &path, std::string &created, std::string &why) {
    const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // The file as it is, or a new one where a link says: never emptied here.
    std::string target = write_target(path);
    int fd = -1;
    created.clear();
    for (int tries = 0; tries < 10; tries++) {
        fd = ::open(target.c_str(), flags);
        if (fd >= 0 || errno != ENOENT)
            break;
        fd = ::open(target.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            created = target;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    if (fd < 0) {
        why = errno == ENXIO ? "it is a FIFO that no process reads" : strerror(errno);
        return false;
    }
    struct stat st;
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    nonblocking_ = true;
    holding_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return true;
}

bool Output::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!holding_)
        return errno_ == 0;
    holding_ = false;
    if (ftruncate(fd_, 0) != 0 && errno_ == 0)
        errno_ = errno;
    std::string held = std::move(held_);
    return write_locked(held.data(), held.size());
}

void Output::open_stderr() {
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = 2;
    struct stat st;
    if (fstat(2, &st) != 0 || S_ISREG(st.st_mode))
        return;
    // A descriptor of our own onto the same pipe or terminal, so that
    // O_NONBLOCK does not reach the processes that share fd 2.
    int fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        fd_ = fd;
        nonblocking_ = true;
    }
}

bool Output::write(const std::string &text) { return write(text.data(), text.size()); }

bool Output::write(const char *text, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holding_) {
        held_.append(text, size);
        return true;
    }
    return write_locked(text, size);
}

bool Output::write_locked(const char *p, size_t n) {
    if (errno_ != 0 || fd_ < 0)
        return errno_ == 0;
    struct stat st;
    // A blocking descriptor that is not a regular file (a socket on fd 2) is
    // written in small pieces, each once poll says there is room.
    bool poll_first = !nonblocking_ && !(fstat(fd_, &st) == 0 && S_ISREG(st.st_mode));
    Clock::time_point waiting_since = Clock::now();
    while (n > 0) {
        ssize_t w = -1;
        pollfd pfd{fd_, POLLOUT, 0};
        if (poll_first && poll(&pfd, 1, 0) <= 0)
            errno = EAGAIN;
        else
            w = ::write(fd_, p, poll_first ? std::min(n, (size_t)512) : n);
        if (w > 0) {
            p += w, n -= (size_t)w;
            waiting_since = Clock::now();
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (stalled(waiting_since)) {
                errno_ = ETIMEDOUT;
                return false;
            }
            poll(&pfd, 1, 100);
            continue;
        }
        errno_ = w < 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool Output::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errno_ != 0;
}

std::string Output::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (errno_ == ETIMEDOUT)
        return "it took nothing for " + std::to_string(kStallLimit.count()) + " s as the program ended";
    return strerror(errno_);
}

const char *not_a_file(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return nullptr;
    return S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
}

Output &standard_error() {
    static Output *out = [] {
        Output *o = new Output;
        o->open_stderr();
        return o;
    }();
    return *out;
}

bool say(const std::string &line) { return standard_error().write("gradientdemo: " + line + "\n"); }

std::string shown_path(const std::string &path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return trace_format(Str{(ec ? path : full.string()).c_str()});
}

std::string shown_value(const char *value) {
    bool plain = *value != '\0';
    for (const char *p = value; *p; p++)
        plain = plain && (unsigned char)*p > 0x20 && (unsigned char)*p < 0x7f && *p != '"' && *p != '\\';
    return plain ? std::string(value) : trace_format(Str{value});
}

bool closed_at_start(int fd) { return (g_closed_at_start >> fd) & 1u; }

void outputs_exiting() {
    Exiting &e = exiting();
    std::lock_guard<std::mutex> lock(e.mutex);
    if (!e.started)
        e.since = Clock::now();
    e.started = true;
}

void outputs_prepare() {
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            g_closed_at_start |= 1u << fd;
            (void)!::open("/dev/null", O_RDWR);
        }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    exiting();  // made now: the last line may come when memory has run out
    // Unbuffered, as stderr is: each call's text goes out at once.
    if (FILE *f = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, write_library_text, nullptr, nullptr})) {
        setvbuf(f, nullptr, _IONBF, 0);
        stderr = f;
    }
}

namespace {
// The trace's output, set once at start, before any other thread exists.
Output *g_trace = nullptr;
std::string g_trace_where;
// The trace file the program created, until start-up can no longer refuse.
PendingFile g_trace_created;
void write_trace(const std::string &text) { g_trace->write(text); }
}  // namespace

bool trace_open(const std::string &where, std::string &why) {
    g_trace_where = where;
    Output *out = &standard_error();
    if (where != "-") {
        out = new Output;
        std::string created;
        if (!out->open(where, created, why)) {
            delete out;
            return false;
        }
        if (!created.empty())
            g_trace_created.set(created);
    }
    g_trace = out;
    trace_to(write_trace);
    return true;
}

void trace_commit() {
    g_trace_created.clear();
    if (g_trace)
        g_trace->release();
}

void trace_withdraw() { g_trace_created.abandon(); }

bool trace_finish() {
    if (!g_trace || !g_trace->failed())
        return true;
    say("cannot write the trace to " +
        (g_trace_where == "-" ? std::string("standard error") : trace_format(Str{g_trace_where.c_str()})) + ": " +
        g_trace->error());
    return false;
}

}  // namespace psp
