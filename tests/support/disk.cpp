/*
 * Stages a full disk on a size-limited tmpfs mounted for the object's lifetime. Check mounted()
 * before fill(): without the mount, the filler grows on the file system holding the folder.
 */
#include "tests/support/disk.h"

#include <sys/mount.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace testing_support {

SmallDisk::SmallDisk(const std::string &dir, const char *size) : dir_(dir) {
    std::filesystem::create_directory(dir);
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    if (mounted_)
        umount2(dir_.c_str(), MNT_DETACH);
}

void SmallDisk::fill() {
    FILE *f = fopen((dir_ + "/filler").c_str(), "w");
    std::string block(4096, 'x');
    // Flushing every block makes a full disk end the loop, not surface at fclose.
    while (f && fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0)
        ;
    if (f)
        fclose(f);
}

std::vector<std::string> files_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &f : std::filesystem::directory_iterator(dir))
        names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testing_support
