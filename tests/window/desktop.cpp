#include "tests/window/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char **environ;

namespace window_tests {

namespace {

using Clock = std::chrono::steady_clock;

bool have(const std::string &tool) {
    return system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns as soon as the child is started, or -1 if it could not be. The caller owns the pid and
// has to hand it to stop, which also reaps it.
pid_t spawn_quietly(const std::vector<std::string> &args, const std::vector<std::string> &extra_env,
                    posix_spawn_file_actions_t *fa) {
    // The extra variables come before the inherited ones because getenv takes the first match: a
    // DISPLAY given here wins over one the test itself was started with.
    std::vector<std::string> env = extra_env;
    for (char **e = environ; *e; e++)
        env.push_back(*e);
    // These hold pointers into the strings of a and env, so neither vector may change between here
    // and the spawn.
    std::vector<char *> argv, envp;
    std::vector<std::string> a = args;
    for (auto &x : a)
        argv.push_back(x.data());
    argv.push_back(nullptr);
    for (auto &x : env)
        envp.push_back(x.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], fa, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// Setting pid to -1 makes a second call do nothing. The destructor relies on this after
// kill_server: a reaped pid may already belong to another process.
void stop(pid_t &pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// The process at the other end of a connected Unix socket; 0 when it is
// not in this process's namespace, -1 when the socket has none.
pid_t peer(int fd) {
    ucred c{};
    socklen_t n = sizeof c;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &n) == 0 ? c.pid : -1;
}

// A Unix socket address; a name that starts with '\0' is abstract.
struct Address {
    sockaddr_un un{};
    socklen_t length = 0;
};
Address address(const std::string &name) {
    Address a;
    a.un.sun_family = AF_UNIX;
    std::memcpy(a.un.sun_path, name.data(), std::min(name.size(), sizeof a.un.sun_path));
    a.length = (socklen_t)(offsetof(sockaddr_un, sun_path) + std::min(name.size(), sizeof a.un.sun_path));
    return a;
}

// The process listening at a Unix socket, or -1 when none is.
pid_t listener(const std::string &name) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    Address a = address(name);
    pid_t pid = connect(fd, (sockaddr *)&a.un, a.length) == 0 ? peer(fd) : -1;
    close(fd);
    return pid;
}

// The two sockets a local client of display number n tries, the abstract
// one first.
std::string abstract_socket(const std::string &n) { return std::string(1, '\0') + "/tmp/.X11-unix/X" + n; }
std::string file_socket(const std::string &n) { return "/tmp/.X11-unix/X" + n; }

// Runs f on a connection of the test's own to the display, once the server
// there is the given process, then waits for the server to have done what
// f asked. An X error (a window that is gone) fails the call that made it
// instead of ending the test.
template <class F>
bool with_display(const std::string &name, pid_t server, F f) {
    static const bool quiet = (XSetErrorHandler([](::Display *, XErrorEvent *) { return 0; }), true);
    (void)quiet;
    if (name.empty())
        return false;
    ::Display *d = XOpenDisplay(name.c_str());
    if (!d)
        return false;
    bool ok = peer(ConnectionNumber(d)) == server && f(d);
    XSync(d, False);
    XCloseDisplay(d);
    return ok;
}

// A property of a window of n 32-bit values, into out; false when it has
// not that many.
bool property(::Display *d, Window w, const char *name, Atom type, unsigned long n, long *out) {
    Atom got_type;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    // Xlib hands over 32-bit items as an array of long, even where long has 64 bits, hence the
    // type of out. A missing property, or one of another type, still returns Success but with
    // count 0, so the comparison with n rejects it.
    bool ok = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, (long)n, False, type, &got_type, &format,
                                 &count, &after, &data) == Success &&
              count == n;
    if (ok)
        std::copy((long *)data, (long *)data + n, out);
    if (data)
        XFree(data);
    return ok;
}

// Polls done every 50 ms until it holds; false after timeout.
template <class F>
bool poll_until(double timeout, F done) {
    auto end = Clock::now() + std::chrono::duration<double>(timeout);
    // The deadline is looked at only after a try, so done runs at least once, even with timeout 0,
    // and a slow done can overrun it.
    do {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return false;
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

}  // namespace

std::string missing_tools() {
    std::string missing;
    for (const char *tool : {"Xvfb", "xdotool", "import", "openbox"})
        if (!have(tool))
            missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing;
}

Desktop::Desktop(int width, int height, bool window_manager) {
    // Xvfb picks a free display number itself and writes it to fd 3.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // No reset when the last client leaves, which would refuse the next one
    // meanwhile.
    pid_ = spawn_quietly({"Xvfb", "-displayfd", "3", "-screen", "0",
                          std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
                         {}, &fa);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    posix_spawn_file_actions_destroy(&fa);
    if (number.empty() || c != '\n') {
        failure_ = "Xvfb did not start";
        return;
    }
    // Xvfb holds both sockets while it runs: once both lead to it, every
    // client of the display reaches it.
    pid_t abstract = listener(abstract_socket(number)), file = listener(file_socket(number));
    if (abstract != pid_ || file != pid_) {
        failure_ = "display :" + number + " is not the test's Xvfb (pid " + std::to_string(pid_) +
                   ") alone: its abstract socket leads to pid " + std::to_string(abstract) + ", its file to " +
                   std::to_string(file);
        return;
    }
    display_ = ":" + number;
    if (window_manager) {
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        window_manager_ = spawn_quietly({"openbox", "--sm-disable"}, {env()}, &fa);
        posix_spawn_file_actions_destroy(&fa);
        // Ready once it says so on the root window.
        bool ready = poll_until(10, [&] {
            return with_display(display_, pid_, [](::Display *d) {
                long check;
                return property(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, &check);
            });
        });
        if (!ready) {
            display_.clear();
            failure_ = "openbox did not start";
        }
    }
}

Desktop::~Desktop() {
    stop(window_manager_);
    stop(pid_);
}

void Desktop::kill_server() {
    stop(pid_);
    display_.clear();
}

// The command is shell text, so callers quote their own arguments. out is filled even when the
// command fails; one stopped by timeout counts as failed.
bool Desktop::run(const std::string &command, std::string *out) const {
    // A tool waiting on a window that is gone (windowfocus --sync) must not
    // hold the test up.
    FILE *f = popen(("DISPLAY=" + display_ + " timeout -k 1 30 " + command + " 2>/dev/null").c_str(), "r");
    if (!f)
        return false;
    std::string text;
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    int status = pclose(f);
    if (out)
        *out = text;
    return status == 0;
}

unsigned long Desktop::find_window(const std::string &title, double timeout) const {
    // xdotool prints one id per line and stoul stops at the first newline: "4194307\n4194310\n"
    // gives 4194307. The check for empty output keeps stoul from throwing. The title is used as a
    // regular expression inside single quotes.
    std::string out;
    if (poll_until(timeout,
                   [&] { return run("xdotool search --onlyvisible --name '^" + title + "'", &out) && !out.empty(); }))
        return std::stoul(out);
    return 0;
}

std::string Desktop::window_title(unsigned long id) const {
    std::string out;
    // A failure is not reported: a window that is gone usually gives an empty title, and
    // wait_for_title just tries again.
    run("xdotool getwindowname " + std::to_string(id), &out);
    return trim(out);
}

bool Desktop::wait_for_title(unsigned long id, const std::string &text, double timeout) const {
    return poll_until(timeout, [&] { return window_title(id).find(text) != std::string::npos; });
}

bool Desktop::press(unsigned long id, const std::string &key) const {
    // Real key presses (XTEST) into the focused window, as from a keyboard.
    return run("xdotool windowfocus --sync " + std::to_string(id) + " key " + key);
}

bool Desktop::key_down(const std::string &key) const { return run("xdotool keydown " + key); }

bool Desktop::key_up(const std::string &key) const { return run("xdotool keyup " + key); }

bool Desktop::resize(unsigned long id, int width, int height, bool sync) const {
    return run(std::string("xdotool windowsize ") + (sync ? "--sync " : "") + std::to_string(id) + " " +
               std::to_string(width) + " " + std::to_string(height));
}

bool Desktop::geometry(unsigned long id, Geometry &out) const {
    return with_display(display_, pid_, [&](::Display *d) {
        XWindowAttributes a;
        Window child;
        if (!XGetWindowAttributes(d, id, &a) ||
            !XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &out.x, &out.y, &child))
            return false;
        out.width = a.width, out.height = a.height;
        long frame[4] = {0, 0, 0, 0};
        property(d, id, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4, frame);
        std::copy(frame, frame + 4, out.frame);
        return true;
    });
}

bool Desktop::wait_for_size(unsigned long id, int width, int height, double timeout, Geometry &out) const {
    return poll_until(timeout, [&] { return geometry(id, out) && out.width == width && out.height == height; });
}

bool Desktop::destroy_window(unsigned long id) const {
    return with_display(display_, pid_, [&](::Display *d) { return XDestroyWindow(d, id), true; });
}

bool Desktop::kill_client(unsigned long id) const {
    return with_display(display_, pid_, [&](::Display *d) { return XKillClient(d, id), true; });
}

bool Desktop::request_close(unsigned long id) const {
    // What a window manager does for the close button: the client message
    // WM_DELETE_WINDOW, sent only to a window that says it takes it.
    return with_display(display_, pid_, [&](::Display *d) {
        Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
        Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
        Atom *list = nullptr;
        int count = 0;
        bool takes_it = false;
        if (XGetWMProtocols(d, id, &list, &count)) {
            for (int i = 0; i < count; i++)
                takes_it |= list[i] == del;
            XFree(list);
        }
        if (takes_it) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = id;
            e.xclient.message_type = protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = (long)del;
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, id, False, NoEventMask, &e);
        }
        return takes_it;
    });
}

bool Desktop::grab(unsigned long id, const std::string &path, testing_support::Png &out) const {
    // PNG24 forces three 8-bit channels, even for a picture import would otherwise store as grey
    // or with a palette. The file is read only if import succeeded, so one left by an earlier grab
    // is not taken for the new one.
    return run("import -window " + std::to_string(id) + " PNG24:" + path) && testing_support::read_png(path, out);
}

DeadDisplay::DeadDisplay() {
    // From a number far above those servers take, the first free one.
    for (int n = 64000; n < 64100 && fd_ < 0; n++) {
        std::string number = std::to_string(n);
        if (listener(file_socket(number)) != -1)
            continue;
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        Address a = address(abstract_socket(number));
        if (fd_ >= 0 && bind(fd_, (sockaddr *)&a.un, a.length) == 0) {
            number_ = n;
        } else if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
}

DeadDisplay::~DeadDisplay() {
    if (fd_ >= 0)
        close(fd_);
}

}  // namespace window_tests
