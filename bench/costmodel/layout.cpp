// Orders the console link's hot functions (sdk/hot-text.ld) for the
// instruction cache. It replays a trace of the cost model's plugin (every
// block of the module's code that ran over a few steady frames: its address
// and its instructions, model.cpp's trace=FILE) through the model's
// instruction cache, with the functions of the hot section laid out one
// after the other in a given order, as the link lays them out, and improves
// the order a function at a time: each in turn goes to the place in the
// order where the trace misses least, and the rounds go on while a round
// gains. The result depends on the trace alone (ties go to the earliest
// place), not on the number of threads.
//
// Usage: layout TRACE FUNCTIONS ORDER [THREADS] > ORDER
//   FUNCTIONS  the traced program's functions, a line each: hex address,
//              size in bytes, name and the input section that holds it
//              alone (.text.NAME or .text.unlikely.NAME; aliases share
//              one), or - when it cannot be placed on its own
//   ORDER      the hot section's sections as the traced program was linked
//              (its functions must lie there one after the other from the
//              first one's address, each 4-byte aligned), a line each;
//              a section that is no function's of FUNCTIONS is passed over
// Prints the new order, a section a line, and the misses per traced frame
// before and after on standard error.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/costmodel/cache.h"

namespace {

struct Function {
    uint32_t address, size;
    std::string section;
};

std::vector<Function> functions;  // by address
std::vector<uint32_t> block_address, block_insns;
std::vector<int> block_function;  // the function each traced block lies in, or -1
uint32_t base;                    // where the hot section starts

// Each function's address when the hot section holds ORDER's functions one
// after the other from base; every other function keeps its own.
std::vector<uint32_t> place(const std::vector<int> &order) {
    std::vector<uint32_t> address(functions.size());
    for (size_t i = 0; i < functions.size(); i++)
        address[i] = functions[i].address;
    uint32_t at = base;
    for (int f : order) {
        address[f] = at;
        at += (functions[f].size + 3) & ~3u;
    }
    return address;
}

uint64_t misses(const std::vector<int> &order) {
    std::vector<uint32_t> address = place(order);
    Cache cache;
    uint64_t n = 0;
    for (size_t i = 0; i < block_address.size(); i++) {
        int f = block_function[i];
        uint32_t start = f < 0 ? block_address[i] : block_address[i] - functions[f].address + address[f];
        for (uint32_t line = start >> 6, last = (start + 4 * block_insns[i] - 4) >> 6; line <= last; line++)
            n += cache.access(line << 6, false).miss;
    }
    return n;
}

[[noreturn]] void fail(const char *what, const char *name) {
    fprintf(stderr, "layout: %s %s\n", what, name);
    exit(1);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4 || argc > 5) {
        fprintf(stderr, "usage: layout TRACE FUNCTIONS ORDER [THREADS] > ORDER\n");
        return 2;
    }
    int threads = argc == 5 ? atoi(argv[4]) : 4;
    if (threads < 1)
        threads = 1;

    FILE *f = fopen(argv[2], "r");
    if (!f)
        fail("cannot read", argv[2]);
    std::map<std::string, int> by_section;
    {
        char name[512], section[512];
        unsigned address, size;
        std::vector<Function> all;
        while (fscanf(f, "%x %u %511s %511s", &address, &size, name, section) == 4)
            all.push_back({address, size, section});
        fclose(f);
        std::sort(all.begin(), all.end(), [](const Function &a, const Function &b) { return a.address < b.address; });
        for (const Function &g : all)  // aliases: one function of their address
            if (functions.empty() || functions.back().address != g.address)
                functions.push_back(g);
        for (size_t i = 0; i < functions.size(); i++)
            if (functions[i].section != "-")
                by_section[functions[i].section] = (int)i;
    }

    std::vector<int> order;
    if (!(f = fopen(argv[3], "r")))
        fail("cannot read", argv[3]);
    {
        char section[512];
        while (fscanf(f, "%511s", section) == 1) {
            auto it = by_section.find(section);
            if (it != by_section.end() && std::find(order.begin(), order.end(), it->second) == order.end())
                order.push_back(it->second);
        }
        fclose(f);
    }
    if (order.empty())
        fail("no function of the order is in", argv[2]);
    base = functions[order[0]].address;
    for (size_t i = 0, at = base; i < order.size(); at += (functions[order[i]].size + 3) & ~3u, i++)
        if (functions[order[i]].address != at)
            fail("the order is not how the traced program was linked, at", functions[order[i]].section.c_str());

    if (!(f = fopen(argv[1], "rb")))
        fail("cannot read", argv[1]);
    for (uint32_t record[2]; fread(record, sizeof record, 1, f) == 1;) {
        block_address.push_back(record[0]);
        block_insns.push_back(record[1]);
    }
    fclose(f);
    block_function.resize(block_address.size());
    std::vector<char> ran(functions.size());
    for (size_t i = 0; i < block_address.size(); i++) {
        auto it = std::upper_bound(functions.begin(), functions.end(), block_address[i],
                                   [](uint32_t a, const Function &g) { return a < g.address; });
        int k = (int)(it - functions.begin()) - 1;
        block_function[i] = k >= 0 && block_address[i] < functions[k].address + functions[k].size ? k : -1;
        if (block_function[i] >= 0)
            ran[block_function[i]] = 1;
    }
    // A function that ran outside the hot section goes to its end: the
    // functions after it in the link move then, which the replay does not
    // see, so the layout is only as good as the next trace shows.
    int added = 0;
    for (size_t i = 0; i < functions.size(); i++)
        if (ran[i] && functions[i].section != "-" && std::find(order.begin(), order.end(), (int)i) == order.end()) {
            order.push_back((int)i);
            added++;
        }
    if (added)
        fprintf(stderr, "layout: %d functions that ran were not in the hot section; link with the new order and "
                        "run again for a layout the trace shows exactly\n", added);

    uint64_t best = misses(order), first = best;
    for (bool gained = true; gained;) {
        gained = false;
        for (size_t k = 0; k < order.size(); k++) {
            int moved = order[k];
            std::vector<int> rest = order;
            rest.erase(rest.begin() + (long)k);
            std::vector<uint64_t> score(rest.size() + 1);
            std::atomic<size_t> next{0};
            auto work = [&] {
                for (size_t p; (p = next++) < score.size();) {
                    std::vector<int> trial = rest;
                    trial.insert(trial.begin() + (long)p, moved);
                    score[p] = misses(trial);
                }
            };
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; t++)
                pool.emplace_back(work);
            for (std::thread &t : pool)
                t.join();
            size_t at = (size_t)(std::min_element(score.begin(), score.end()) - score.begin());
            if (score[at] < best) {
                best = score[at];
                rest.insert(rest.begin() + (long)at, moved);
                order = rest;
                gained = true;
            }
        }
    }
    for (int g : order)
        printf("%s\n", functions[g].section.c_str());
    fprintf(stderr, "layout: the trace's instruction-cache misses, %llu in the order given, %llu in the new one\n",
            (unsigned long long)first, (unsigned long long)best);
    return 0;
}
