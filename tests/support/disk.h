// A small tmpfs for staging a full disk, where the test may mount one (as
// root, outside a locked-down container).
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class SmallDisk {
public:
    // Mounts a tmpfs of size ("64k") on a new folder dir.
    SmallDisk(const std::string &dir, const char *size);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return mounted_; }
    // Fills it with the file "filler", leaving nothing free.
    void fill();

private:
    std::string dir_;
    bool mounted_ = false;
};

// The names in a folder, sorted.
std::vector<std::string> files_in(const std::string &dir);

}  // namespace testing_support
