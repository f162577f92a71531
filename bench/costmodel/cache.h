// The cost model's caches (bench/costmodel/model.cpp and layout.cpp): 16
// KB, 128 sets of 2 ways of 64-byte lines, the least recently used way
// replaced, a store's line allocated and written back when evicted dirty.
#pragma once

#include <cstdint>

// A cache of 128 sets of 2 ways of 64-byte lines.
class Cache {
public:
    struct Result {
        bool miss;
        bool write_back;
    };
    Result access(uint32_t address, bool write) {
        uint32_t line = address >> kLineShift;
        uint32_t set = line & (kSets - 1);
        uint32_t tag = line >> kSetShift;
        Way *ways = ways_[set];
        for (int i = 0; i < 2; i++) {
            if (ways[i].valid && ways[i].tag == tag) {
                recent_[set] = (uint8_t)i;
                ways[i].dirty |= write;
                return {false, false};
            }
        }
        int victim = !ways[0].valid ? 0 : !ways[1].valid ? 1 : 1 - recent_[set];
        Result r{true, ways[victim].valid && ways[victim].dirty};
        ways[victim] = {tag, true, write};
        recent_[set] = (uint8_t)victim;
        return r;
    }

private:
    static constexpr int kLineShift = 6, kSetShift = 7, kSets = 1 << kSetShift;
    struct Way {
        uint32_t tag;
        bool valid;
        bool dirty;
    };
    Way ways_[kSets][2] = {};
    uint8_t recent_[kSets] = {};
};
