// A virtual X desktop for the window tests: a private Xvfb server, and what a
// person does at it (find a window by its title, press keys, close it, take a
// screenshot), through xdotool and ImageMagick's import.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/png.h"

namespace window_tests {

// The tools the tests drive the desktop with; empty when all are there.
std::string missing_tools();

class Desktop {
public:
    Desktop();  // starts Xvfb on a free display number
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    bool ok() const { return !display_.empty(); }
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
    bool resize(unsigned long id, int width, int height) const;
    // Sends the window manager's close request (WM_DELETE_WINDOW), as a
    // window's close button does.
    bool request_close(unsigned long id) const;
    // An X screenshot of the window's contents.
    bool grab(unsigned long id, const std::string &path, testing_support::Png &out) const;

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace window_tests
