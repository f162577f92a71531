#include "platform/host/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace psp {

namespace {
std::atomic<unsigned> g_serial{0};
}  // namespace

std::string write_target(const std::string &path) {
    // A link is written through, as a plain write would: the file goes
    // beside the file it names, a new one when it names none yet, and the
    // link stays. A loop of links is left as it is: writing to it fails.
    std::string p = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        std::error_code ec;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::filesystem::path to = std::filesystem::read_symlink(p, ec);
        if (ec)
            return p;
        p = to.is_absolute() ? to.string() : (std::filesystem::path(p).parent_path() / to).string();
    }
    return path;
}

bool same_file(const std::string &a, const std::string &b) {
    std::string ta = write_target(a), tb = write_target(b);
    struct stat sa, sb;
    if (stat(ta.c_str(), &sa) == 0 && stat(tb.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    std::filesystem::path ca = std::filesystem::weakly_canonical(ta, ea), cb = std::filesystem::weakly_canonical(tb, eb);
    return !ea && !eb && ca == cb;
}

int create_beside(const std::string &target, std::string &tmp, int &fd) {
    std::filesystem::path file(target);
    std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    // The temporary name fits the folder's limit on a name: the file's own
    // name in it is cut short for that.
    long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (name_max <= 0)
        name_max = NAME_MAX;
    do {
        std::string tail = "." + std::to_string(getpid()) + "." + std::to_string(g_serial++) + ".tmp";
        std::string name = file.filename().string();
        name.resize(std::min(name.size(), (size_t)std::max(0L, name_max - 1 - (long)tail.size())));
        tmp = (folder / ("." + name + tail)).string();
        if (tmp.size() >= PATH_MAX)
            return ENAMETOOLONG;
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0)
        return errno;
    // A file replaced keeps its permissions.
    struct stat was;
    if (stat(target.c_str(), &was) == 0)
        fchmod(fd, was.st_mode & 07777);
    return 0;
}

int write_whole(int fd, const void *data, size_t size) {
    const char *p = (const char *)data;
    size_t done = 0;
    while (done < size) {
        ssize_t w = write(fd, p + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? errno : EIO;
        done += (size_t)w;
    }
    return fsync(fd) == 0 ? 0 : errno;
}

int put_in_place(const std::string &tmp, const std::string &target, bool replace) {
    if (replace)
        return rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link never replaces either.
    if (link(tmp.c_str(), target.c_str()) != 0)
        return errno;
    unlink(tmp.c_str());
    return 0;
}

void PendingFile::set(const std::string &tmp) {
    // A path the system opened is shorter than PATH_MAX; any other is not kept.
    if (tmp.size() >= sizeof path_)
        return;
    memcpy(path_, tmp.c_str(), tmp.size() + 1);
    pending_ = true;
}

void PendingFile::abandon() {
    if (pending_.exchange(false))
        unlink(path_);
}

}  // namespace psp
