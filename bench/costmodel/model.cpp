// The console's cost model: a qemu TCG plugin that watches the module's own
// code run under qemu-mipsel (bench/costmodel/harness.c) and counts, frame
// by frame, what the console's CPU would do:
//   - the instructions executed, by class (ALU, multiply, mfhi/mflo and
//     mthi/mtlo, divide, load, store, branch, jump, other), and the delay
//     slots of branch-likely instructions that a branch not taken annuls
//     (fetched, not executed: in no class);
//   - misses in a 16 KB, 2-way, 64-byte-line instruction cache, and in a
//     data cache of the same shape (write-back, a store allocating its
//     line; least recently used replacement), and the data cache's
//     write-backs of dirty lines;
//   - loads and stores through the uncached view of video memory
//     (0x44000000 to 0x441fffff), which bypass the data cache.
// A frame ends at the harness's getpid system call. Each frame is one line
// of out=FILE, its instructions issued (annulled slots included) first;
// profile=FILE gets, for every instruction executed from frame
// profile_from=N on, its address and how often it ran, then for every
// instruction-cache line that missed from then on, its address, its misses
// and the word "misses". trace=FILE gets every block run in frames
// profile_from to trace_to=N, in the order they ran, each as two 32-bit
// words in the host's byte order: its address and its instructions (for
// bench/costmodel/layout.cpp).
// qemu's header declares a C interface without saying so.
extern "C" {
#include <qemu-plugin.h>
}

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/costmodel/cache.h"

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

namespace {

enum Class { kAlu, kMultiply, kHiLo, kDivide, kLoad, kStore, kBranch, kJump, kOther, kClasses };
const char *const kClassNames[kClasses] = {"alu", "mult", "hilo", "div", "load", "store", "branch", "jump", "other"};

constexpr uint32_t kUncachedStart = 0x44000000;
constexpr uint32_t kUncachedEnd = 0x44200000;
constexpr int64_t kFrameEndSyscall = 4020;  // getpid, o32

struct Decoded {
    Class cls;
    bool likely;  // a branch-likely: its delay slot runs only when it is taken
};

// The class of one MIPS II instruction word (as gcc emits for the console:
// no FPU arithmetic, no MIPS32 additions).
Decoded decode(uint32_t w) {
    uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, funct = w & 63;
    switch (op) {
    case 0:  // SPECIAL
        if (funct <= 7 || (funct >= 0x20 && funct <= 0x2b))
            return {kAlu, false};
        if (funct == 0x08 || funct == 0x09)
            return {kJump, false};
        if (funct >= 0x10 && funct <= 0x13)
            return {kHiLo, false};
        if (funct == 0x18 || funct == 0x19)
            return {kMultiply, false};
        if (funct == 0x1a || funct == 0x1b)
            return {kDivide, false};
        return {kOther, false};  // syscall, break, sync, traps
    case 1:  // REGIMM: bltz, bgez (and link), their likely forms; traps
        if ((rt & 0x0c) == 0)
            return {kBranch, (rt & 2) != 0};
        return {kOther, false};
    case 2:
    case 3:
        return {kJump, false};
    case 4:
    case 5:
    case 6:
    case 7:
        return {kBranch, false};
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
        return {kBranch, true};
    case 0x11:  // COP1: bc1f, bc1t and their likely forms
        if (rs == 8)
            return {kBranch, (rt & 2) != 0};
        return {kOther, false};
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x30:  // ll
    case 0x31:  // lwc1
        return {kLoad, false};
    case 0x28:
    case 0x29:
    case 0x2a:
    case 0x2b:
    case 0x2e:
    case 0x38:  // sc
    case 0x39:  // swc1
        return {kStore, false};
    default:
        if (op >= 8 && op <= 0x0f)
            return {kAlu, false};  // immediate arithmetic, logic, lui
        return {kOther, false};
    }
}

struct Counts {
    uint64_t cls[kClasses];
    uint64_t annulled, imiss, dmiss, write_backs, uncached_loads, uncached_stores;
};

// One translated block: straight-line code from its first instruction to
// its last, a branch's delay slot included.
struct Block {
    uint32_t vaddr;
    uint32_t n;
    uint32_t cls[kClasses];
    // A block ending in a branch-likely and its slot: where a branch not
    // taken goes on (the slot's address + 4), where a taken one goes, and
    // the slot's class.
    bool likely_end;
    uint32_t fallthrough, target;
    Class slot;
    uint64_t runs, annulled_runs;  // counted for the profile only
};

std::vector<std::unique_ptr<Block>> blocks;
std::map<uint32_t, uint64_t> line_misses;  // for the profile
Cache icache, dcache;
Counts frame;
const Block *pending_likely;
int frame_number;
int profile_from = 1 << 30;
int trace_to;
FILE *trace;
FILE *out;
const char *profile_path;

void on_block(unsigned int, void *udata) {
    Block *b = static_cast<Block *>(udata);
    if (pending_likely && b->vaddr == pending_likely->fallthrough && pending_likely->target != b->vaddr) {
        frame.cls[pending_likely->slot]--;
        frame.annulled++;
        if (frame_number + 1 >= profile_from)
            const_cast<Block *>(pending_likely)->annulled_runs++;
    }
    pending_likely = b->likely_end ? b : nullptr;
    for (int c = 0; c < kClasses; c++)
        frame.cls[c] += b->cls[c];
    for (uint32_t line = b->vaddr >> 6, last = (b->vaddr + 4 * b->n - 4) >> 6; line <= last; line++)
        if (icache.access(line << 6, false).miss) {
            frame.imiss++;
            if (frame_number + 1 >= profile_from)
                line_misses[line << 6]++;
        }
    if (frame_number + 1 >= profile_from)
        b->runs++;
    if (trace && frame_number + 1 >= profile_from && frame_number + 1 <= trace_to) {
        uint32_t record[2] = {b->vaddr, b->n};
        fwrite(record, sizeof record, 1, trace);
    }
}

void on_memory(unsigned int, qemu_plugin_meminfo_t info, uint64_t vaddr, void *) {
    bool store = qemu_plugin_mem_is_store(info);
    uint32_t a = (uint32_t)vaddr;
    if (a >= kUncachedStart && a < kUncachedEnd) {
        (store ? frame.uncached_stores : frame.uncached_loads)++;
        return;
    }
    Cache::Result r = dcache.access(a, store);
    frame.dmiss += r.miss;
    frame.write_backs += r.write_back;
}

void on_translate(qemu_plugin_id_t, struct qemu_plugin_tb *tb) {
    auto b = std::make_unique<Block>();
    b->vaddr = (uint32_t)qemu_plugin_tb_vaddr(tb);
    b->n = (uint32_t)qemu_plugin_tb_n_insns(tb);
    std::vector<Decoded> d(b->n);
    for (uint32_t i = 0; i < b->n; i++) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        uint32_t w;
        memcpy(&w, qemu_plugin_insn_data(insn), 4);
        d[i] = decode(w);
        b->cls[d[i].cls]++;
        if (d[i].cls == kLoad || d[i].cls == kStore)
            qemu_plugin_register_vcpu_mem_cb(insn, on_memory, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW, nullptr);
        if (i + 2 == b->n && d[i].likely) {
            uint32_t pc = (uint32_t)qemu_plugin_insn_vaddr(insn);
            b->likely_end = true;
            b->fallthrough = pc + 8;
            b->target = pc + 4 + (uint32_t)((int32_t)(int16_t)(w & 0xffff) * 4);
        }
    }
    if (b->likely_end)
        b->slot = d[b->n - 1].cls;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, on_block, QEMU_PLUGIN_CB_NO_REGS, b.get());
    blocks.push_back(std::move(b));
}

void on_syscall(qemu_plugin_id_t, unsigned int, int64_t num, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                uint64_t, uint64_t, uint64_t) {
    if (num != kFrameEndSyscall)
        return;
    frame_number++;
    uint64_t insns = frame.annulled;
    for (uint64_t c : frame.cls)
        insns += c;
    fprintf(out, "%d\t%llu", frame_number, (unsigned long long)insns);
    for (uint64_t c : frame.cls)
        fprintf(out, "\t%llu", (unsigned long long)c);
    fprintf(out, "\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\n", (unsigned long long)frame.annulled,
            (unsigned long long)frame.imiss, (unsigned long long)frame.dmiss, (unsigned long long)frame.write_backs,
            (unsigned long long)frame.uncached_loads, (unsigned long long)frame.uncached_stores);
    frame = Counts{};
}

void on_exit(qemu_plugin_id_t, void *) {
    fclose(out);
    if (trace)
        fclose(trace);
    if (!profile_path)
        return;
    // Every instruction's count, summed over the blocks that hold it.
    std::map<uint32_t, uint64_t> runs;
    for (const auto &b : blocks) {
        if (b->runs == 0)
            continue;
        for (uint32_t i = 0; i < b->n; i++)
            runs[b->vaddr + 4 * i] += b->runs;
        if (b->likely_end)
            runs[b->vaddr + 4 * (b->n - 1)] -= b->annulled_runs;
    }
    FILE *p = fopen(profile_path, "w");
    if (!p)
        return;
    for (auto [address, n] : runs)
        if (n)
            fprintf(p, "%08x\t%llu\n", address, (unsigned long long)n);
    for (auto [address, n] : line_misses)
        fprintf(p, "%08x\t%llu\tmisses\n", address, (unsigned long long)n);
    fclose(p);
}

}  // namespace

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv) {
    if (strcmp(info->target_name, "mipsel") != 0 || info->system_emulation) {
        fprintf(stderr, "model.so: runs under qemu-mipsel only\n");
        return 1;
    }
    const char *out_path = nullptr;
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "out=", 4) == 0)
            out_path = argv[i] + 4;
        else if (strncmp(argv[i], "profile=", 8) == 0)
            profile_path = argv[i] + 8;
        else if (strncmp(argv[i], "profile_from=", 13) == 0)
            profile_from = atoi(argv[i] + 13);
        else if (strncmp(argv[i], "trace=", 6) == 0) {
            if (!(trace = fopen(argv[i] + 6, "wb"))) {
                fprintf(stderr, "model.so: cannot write the trace %s\n", argv[i] + 6);
                return 1;
            }
        } else if (strncmp(argv[i], "trace_to=", 9) == 0)
            trace_to = atoi(argv[i] + 9);
        else {
            fprintf(stderr, "model.so: unknown argument %s (out=FILE, profile=FILE, profile_from=N, trace=FILE, trace_to=N)\n", argv[i]);
            return 1;
        }
    }
    if (!out_path || !(out = fopen(out_path, "w"))) {
        fprintf(stderr, "model.so: cannot write the frames' counts (out=FILE)\n");
        return 1;
    }
    fprintf(out, "frame\tinsns");
    for (const char *name : kClassNames)
        fprintf(out, "\t%s", name);
    fprintf(out, "\tannulled\timiss\tdmiss\twriteback\tuload\tustore\n");
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_vcpu_syscall_cb(id, on_syscall);
    qemu_plugin_register_atexit_cb(id, on_exit, nullptr);
    return 0;
}
