// Files written whole: to a new temporary file beside the file they
// replace, every write and the close checked, renamed into place once
// complete, so that a failure leaves no file behind and the one it would
// replace as it was. The screenshot, the saved pictures and the recording
// are written so.
#pragma once

#include <climits>
#include <atomic>
#include <string>

namespace psp {

// The file that a write to path replaces: a link counts as the file it
// names, which need not exist yet (written through; the link stays).
std::string write_target(const std::string &path);
// Whether writes to a and to b reach one file: through links, hard links
// and folders named two ways.
bool same_file(const std::string &a, const std::string &b);
// Creates a temporary file beside target, with the permissions of the file
// at target if there is one: its path in tmp, open for writing in fd.
// Returns 0 or the errno of the failure.
int create_beside(const std::string &target, std::string &tmp, int &fd);
// Writes all of size bytes to fd and syncs it. Returns 0 or the errno of
// the failure.
int write_whole(int fd, const void *data, size_t size);
// Renames tmp to target; with replace false never replacing a file
// (EEXIST). Returns 0 or the errno of the failure.
int put_in_place(const std::string &tmp, const std::string &target, bool replace);

// A file being written that an end at once must not leave behind (a
// temporary file, a trace file the program created), if any: removed by
// abandon, once, which is safe from any thread at any moment, a signal
// handler's included.
class PendingFile {
public:
    void set(const std::string &tmp);
    void clear() { pending_ = false; }
    void abandon();

private:
    char path_[PATH_MAX] = {};
    std::atomic<bool> pending_{false};
};

}  // namespace psp
