#include "tests/window/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

pid_t spawn_quietly(const std::vector<std::string> &args, const std::vector<std::string> &extra_env,
                    posix_spawn_file_actions_t *fa) {
    std::vector<std::string> env = extra_env;
    for (char **e = environ; *e; e++)
        env.push_back(*e);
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

void stop(pid_t &pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// A window manager says it runs with this property of the root window.
bool has_window_manager(::Display *d) {
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                    &after, &data) == Success &&
                 count == 1;
    if (data)
        XFree(data);
    return found;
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
    if (number.empty() || c != '\n')
        return;
    display_ = ":" + number;
    if (window_manager) {
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        window_manager_ = spawn_quietly({"openbox", "--sm-disable"}, {env()}, &fa);
        posix_spawn_file_actions_destroy(&fa);
        // Ready once it has claimed the screen.
        ::Display *d = XOpenDisplay(display_.c_str());
        bool ready = false;
        for (int i = 0; d && i < 300 && !(ready = has_window_manager(d)); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (d)
            XCloseDisplay(d);
        if (!ready)
            display_.clear();
    }
}

Desktop::~Desktop() {
    stop(window_manager_);
    stop(pid_);
}

void Desktop::kill_server() { stop(pid_); }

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
    auto end = Clock::now() + std::chrono::duration<double>(timeout);
    do {
        std::string out;
        if (run("xdotool search --onlyvisible --name '^" + title + "'", &out) && !out.empty())
            return std::stoul(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return 0;
}

std::string Desktop::window_title(unsigned long id) const {
    std::string out;
    run("xdotool getwindowname " + std::to_string(id), &out);
    return trim(out);
}

bool Desktop::wait_for_title(unsigned long id, const std::string &text, double timeout) const {
    auto end = Clock::now() + std::chrono::duration<double>(timeout);
    do {
        if (window_title(id).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return false;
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
    ::Display *d = XOpenDisplay(display_.c_str());
    if (!d)
        return false;
    XWindowAttributes a;
    Window child;
    bool ok = XGetWindowAttributes(d, id, &a) &&
              XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &out.x, &out.y, &child);
    out.width = a.width, out.height = a.height;
    Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, id, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        count == 4)
        for (int i = 0; i < 4; i++)
            out.frame[i] = (int)((long *)data)[i];
    if (data)
        XFree(data);
    XCloseDisplay(d);
    return ok;
}

bool Desktop::wait_for_size(unsigned long id, int width, int height, double timeout, Geometry &out) const {
    auto end = Clock::now() + std::chrono::duration<double>(timeout);
    do {
        if (geometry(id, out) && out.width == width && out.height == height)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return false;
}

bool Desktop::destroy_window(unsigned long id) const {
    ::Display *d = XOpenDisplay(display_.c_str());
    if (!d)
        return false;
    XDestroyWindow(d, id);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

bool Desktop::kill_client(unsigned long id) const {
    ::Display *d = XOpenDisplay(display_.c_str());
    if (!d)
        return false;
    XKillClient(d, id);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

bool Desktop::request_close(unsigned long id) const {
    // What a window manager does for the close button: the client message
    // WM_DELETE_WINDOW, sent only to a window that says it takes it.
    ::Display *d = XOpenDisplay(display_.c_str());
    if (!d)
        return false;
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
        XSync(d, False);
    }
    XCloseDisplay(d);
    return takes_it;
}

bool Desktop::grab(unsigned long id, const std::string &path, testing_support::Png &out) const {
    return run("import -window " + std::to_string(id) + " PNG24:" + path) && testing_support::read_png(path, out);
}

}  // namespace window_tests
