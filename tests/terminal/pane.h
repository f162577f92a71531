// A terminal as a person has it: a tmux server of the test's own with one
// pane of a fixed size, running a command; read back cell by cell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

// One cell of the pane: its text and its colours (-1: the default colour).
struct Cell {
    std::string text;
    int fg[3] = {-1, -1, -1};
    int bg[3] = {-1, -1, -1};
};
using Screen = std::vector<std::vector<Cell>>;

// Reads capture-pane -e output: 24-bit colours, resets, the default colours.
Screen parse_capture(const std::string &text);

class Pane {
public:
    // Starts the server (its socket and config in dir) and the command.
    Pane(const std::string &dir, int columns, int rows, const std::string &command);
    ~Pane();
    Pane(const Pane &) = delete;
    Pane &operator=(const Pane &) = delete;

    // What the pane shows: the text, or the text with its colours.
    std::string text() const;
    Screen cells() const;
    // tmux send-keys: key names such as "q", "Space", "Escape", "C-c".
    void keys(const std::string &key) const;
    // A tmux format for the pane, such as "#{alternate_on}".
    std::string format(const std::string &f) const;
    void resize(int columns, int rows) const;
    // The process the pane's shell runs, or -1.
    pid_t child() const;

private:
    std::string tmux(std::vector<std::string> args) const;
    std::string socket_;
};

}  // namespace testing_support
