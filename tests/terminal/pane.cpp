/*
 * Runs tmux as a child process for each operation on a pane and turns its output into cells. The
 * constructor writes a config and starts a detached server on a socket in the given directory;
 * later calls reach that server through the same socket, until the destructor kills it. Output
 * comes back through a pipe as text, which is returned as it is, trimmed, or parsed into rows of
 * coloured cells.
 */
#include "tests/terminal/pane.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/run.h"

extern char **environ;

namespace testing_support {

Screen parse_capture(const std::string &text) {
    // Starting with one row keeps back() valid. Text ending in a newline leaves an empty last row.
    Screen screen(1);
    // The current colours outlive both cells and newlines: they hold until a sequence changes
    // them.
    int fg[3] = {-1, -1, -1}, bg[3] = {-1, -1, -1};
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        if (c == '\n') {
            screen.emplace_back();
            i++;
        } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
            if (end == std::string::npos)
                break;
            if (text[end] == 'm') {
                std::vector<int> p;
                std::istringstream in(text.substr(i + 2, end - i - 2));
                for (std::string v; std::getline(in, v, ';');)
                    p.push_back(v.empty() ? 0 : std::stoi(v));
                if (p.empty())
                    p.push_back(0);
                for (size_t j = 0; j < p.size(); j++) {
                    // For "38;2;10;20;30", j is 0 and 0 + 4 < 5, so the foreground becomes 10, 20,
                    // 30 and j skips the numbers used, lest they be read as codes of their own.
                    if ((p[j] == 38 || p[j] == 48) && j + 4 < p.size() && p[j + 1] == 2) {
                        int *to = p[j] == 38 ? fg : bg;
                        for (int k = 0; k < 3; k++)
                            to[k] = p[j + 2 + k];
                        j += 4;
                    } else if (p[j] == 0 || p[j] == 39 || p[j] == 49) {
                        // 39 resets the foreground alone, 49 the background alone, 0 both.
                        for (int k = 0; k < 3; k++) {
                            if (p[j] != 49)
                                fg[k] = -1;
                            if (p[j] != 39)
                                bg[k] = -1;
                        }
                    }
                }
            }
            i = end + 1;
        } else {
            // One character, in UTF-8.
            size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
            Cell cell;
            cell.text = text.substr(i, n);
            for (int k = 0; k < 3; k++)
                cell.fg[k] = fg[k], cell.bg[k] = bg[k];
            screen.back().push_back(cell);
            i += n;
        }
    }
    return screen;
}

Pane::Pane(const std::string &dir, int columns, int rows, const std::string &command) : socket_(dir + "/tmux") {
    std::string config = dir + "/tmux.conf";
    // No status bar: the pane is the whole window. A pane whose command has
    // ended stays, as it was left.
    std::ofstream(config) << "set -g status off\nset -g remain-on-exit on\nset -g default-shell /bin/sh\n";
    tmux({"-f", config, "new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), command});
}

Pane::~Pane() { tmux({"kill-server"}); }

std::string Pane::tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    // These pointers refer into args, which must not change until the spawn.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, "tmux", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The read loop ends only when no write end is open, so the parent's copy must go first.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot run tmux");
    }
    std::string text;
    char buf[65536];
    // Drained before waiting: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, (size_t)n);
    close(out[0]);
    // Reaps the child. Its exit status is dropped, so a failed tmux command does not throw.
    waitpid(pid, nullptr, 0);
    return text;
}

std::string Pane::text() const { return tmux({"capture-pane", "-p"}); }

Screen Pane::cells() const { return parse_capture(tmux({"capture-pane", "-p", "-e"})); }

void Pane::keys(const std::string &key) const { tmux({"send-keys", key}); }

std::string Pane::format(const std::string &f) const {
    std::string s = tmux({"display-message", "-p", f});
    // Without its newline the value can be compared directly or put into a path, as child() does.
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

void Pane::resize(int columns, int rows) const {
    tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

pid_t Pane::child() const {
    std::string shell = format("#{pane_pid}");
    std::istringstream children(read_file("/proc/" + shell + "/task/" + shell + "/children"));
    pid_t pid = -1;
    // Takes the first pid listed; an empty list leaves -1.
    children >> pid;
    return pid;
}

}  // namespace testing_support
