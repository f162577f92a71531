// A virtual X desktop for the window tests: a private Xvfb server, with a
// window manager (openbox) when asked, and what a person does at it (find a
// window by its title, press and hold keys, resize and close it, take a
// screenshot), through xdotool and ImageMagick's import, and what can go
// wrong with it (the server or the window gone), through Xlib. The server
// is checked to be the test's own, at both of the sockets a client of its
// display may reach: the abstract one, which under host networking another
// machine's server of the same number could hold, and the file.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/png.h"

namespace window_tests {

// The tools the tests drive the desktop with; empty when all are there.
std::string missing_tools();

// Where a window is on the screen, its contents without the frame.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    // The window manager's frame round it: left, right, top, bottom.
    int frame[4] = {0, 0, 0, 0};
};

class Desktop {
public:
    // Starts Xvfb on a free display number with a screen of that size, and
    // the window manager when asked.
    explicit Desktop(int width = 2048, int height = 1536, bool window_manager = false);
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    bool ok() const { return !display_.empty(); }
    // Why the desktop is not ok.
    const std::string &failure() const { return failure_; }
    // "DISPLAY=:N", for the program's environment.
    std::string env() const { return "DISPLAY=" + display_; }

    // Runs a command with this desktop's DISPLAY; its stdout, and whether it
    // exited with status 0.
    bool run(const std::string &command, std::string *out = nullptr) const;

    // The first shown window whose title starts with title, polled for; 0
    // when none appears in time.
    unsigned long find_window(const std::string &title, double timeout) const;
    std::string window_title(unsigned long id) const;
    // Polls until the title contains text; false after timeout.
    bool wait_for_title(unsigned long id, const std::string &text, double timeout) const;
    // Focuses the window and presses the key (an X key name, e.g. "space").
    bool press(unsigned long id, const std::string &key) const;
    // Holds a key down, or lets it go, wherever the keyboard is.
    bool key_down(const std::string &key) const;
    bool key_up(const std::string &key) const;
    // Without sync, returns at once: a window may not take the size asked.
    bool resize(unsigned long id, int width, int height, bool sync = true) const;
    bool geometry(unsigned long id, Geometry &out) const;
    // Polls until the window's contents are width x height; false after
    // timeout, with the last geometry in out.
    bool wait_for_size(unsigned long id, int width, int height, double timeout, Geometry &out) const;
    // Sends the window manager's close request (WM_DELETE_WINDOW), as a
    // window's close button does.
    bool request_close(unsigned long id) const;
    // Another client destroys the window, or the server cuts the window's
    // client off (as xkill does), or the server itself ends (and no client
    // of the test's connects to its number again).
    bool destroy_window(unsigned long id) const;
    bool kill_client(unsigned long id) const;
    void kill_server();
    // An X screenshot of the window's contents.
    bool grab(unsigned long id, const std::string &path, testing_support::Png &out) const;

private:
    pid_t pid_ = -1;
    pid_t window_manager_ = -1;
    std::string display_;
    std::string failure_;
};

// A display number that no X server has, held so that none can take it
// while the test runs: its abstract socket bound but not listening, which
// refuses a client, and no file socket. For tests of a DISPLAY with no
// server there.
class DeadDisplay {
public:
    DeadDisplay();
    ~DeadDisplay();
    DeadDisplay(const DeadDisplay &) = delete;
    DeadDisplay &operator=(const DeadDisplay &) = delete;

    bool ok() const { return fd_ >= 0; }
    // ":N".
    std::string name() const { return ":" + std::to_string(number_); }

private:
    int fd_ = -1;
    int number_ = -1;
};

}  // namespace window_tests
