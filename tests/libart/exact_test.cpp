// The program's patched libart draws exactly what Debian's binary libart
// draws: the scenes program, built against each, renders the same scenes in
// two processes, and every buffer after every render must match byte for
// byte, on one thread and on two at once.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/libart/record.h"
#include "tests/support/run.h"

using art_scenes::Record;

namespace {

struct Stream {
    explicit Stream(const std::string &command) : command(command), file(popen(command.c_str(), "r")) {}
    ~Stream() {
        if (file != nullptr)
            pclose(file);
    }
    bool read(Record &r, std::vector<uint8_t> &bytes) {
        if (fread(&r, sizeof r, 1, file) != 1)
            return false;
        r.label[sizeof r.label - 1] = '\0';
        bytes.resize(r.size);
        return fread(bytes.data(), 1, r.size, file) == r.size;
    }
    // The exit status, once the stream has ended.
    int close() {
        int status = pclose(file);
        file = nullptr;
        return status;
    }
    std::string command;
    FILE *file;
};

std::string where(const Record &r, size_t at) {
    size_t row = at / r.rowstride, column = (at % r.rowstride) / r.pixel_bytes;
    return "x " + std::to_string(column) + ", y " + std::to_string(row) + ", byte " +
           std::to_string(at % r.pixel_bytes);
}

// The patched scenes: with the program's libart, and with the scan
// converter's whole rows in integers whatever this machine's doubles (the
// console's libart has them).
class LibartExact : public testing::TestWithParam<const char *> {};

// Runs both builds with the same arguments (and different heap fill seeds)
// and compares their records in order.
void expect_same_output(const std::string &args, const std::string &seed_patched, const std::string &seed_debian,
                        const char *reference = GD_SCENES_DEBIAN) {
    Stream patched(std::string(GD_EMULATOR) + " " + LibartExact::GetParam() + " " + args + " " + seed_patched);
    Stream debian(std::string(reference) + " " + args + " " + seed_debian);
    ASSERT_NE(patched.file, nullptr);
    ASSERT_NE(debian.file, nullptr);
    Record a, b;
    std::vector<uint8_t> x, y;
    size_t records = 0;
    for (;;) {
        bool more_a = patched.read(a, x), more_b = debian.read(b, y);
        if (!more_a || !more_b) {
            EXPECT_EQ(more_a, more_b) << "one build's output ended early, after " << records << " buffers";
            break;
        }
        records++;
        ASSERT_STREQ(a.label, b.label);
        ASSERT_EQ(a.size, b.size) << a.label;
        if (x == y)
            continue;
        size_t first = 0, differ = 0;
        for (size_t i = 0; i < x.size(); i++)
            if (x[i] != y[i] && differ++ == 0)
                first = i;
        FAIL() << a.label << ": " << differ << " bytes differ, the first at " << where(a, first) << ": patched "
               << (int)x[first] << ", Debian's " << (int)y[first];
    }
    EXPECT_EQ(patched.close(), 0) << patched.command;
    EXPECT_EQ(debian.close(), 0) << debian.command;
    EXPECT_GT(records, 0u);
}

// These renders run on one thread, where ThreadSanitizer can report
// nothing; the same Debug build's memory and arithmetic are checked under
// AddressSanitizer and UBSan.
#if !GD_THREAD_SANITIZER
// The native build checks the program's first 1,000 frames. The sanitizers
// and the emulator check the patched code's memory and arithmetic on the
// same path, where 100 frames show what 1,000 would, at a tenth of the time.
TEST_P(LibartExact, TheProgramsFirstFrames) {
    const char *frames = testing_support::under_emulator() || testing_support::sanitized_build() ? "100" : "1000";
    expect_same_output(std::string("demo ") + frames, "7", "99");
}

TEST_P(LibartExact, TableOfShapesGradientsAndRegions) { expect_same_output("cases", "3", "250"); }

// Where a double is converted to int out of range, in Debian's code too,
// machines differ: the target's renders are compared with Debian's libart
// built for the target.
TEST_P(LibartExact, GradientsWithDoublesAtTheEdges) { expect_same_output("edges", "4", "251", GD_SCENES_DEBIAN_TARGET); }
#endif

// A render that Debian's own asserts stop (the 3-channel 8-bit renderer,
// past a last stop just short of 1) stops ours the same way: the library
// keeps its asserts, as Debian builds it.
TEST_P(LibartExact, WhereDebiansAssertsStopARenderOursStopsToo) {
    auto aborted = [](const std::string &command) {
        Stream s(command + " past-the-last-stop 1 2>/dev/null");
        Record r;
        std::vector<uint8_t> bytes;
        bool wrote = s.read(r, bytes);
        int status = s.close();
        bool abort = WIFSIGNALED(status) ? WTERMSIG(status) == SIGABRT : WEXITSTATUS(status) == 128 + SIGABRT;
        return std::make_pair(wrote, abort);
    };
    auto debian = aborted(GD_SCENES_DEBIAN_TARGET);
    EXPECT_EQ(debian, std::make_pair(false, true)) << "Debian's libart no longer stops this render";
    EXPECT_EQ(aborted(std::string(GD_EMULATOR) + " " + GetParam()), debian);
}

// The gradient cache is one for the process: two threads rendering
// different gradients at once contend for it, and each picture is still
// Debian's. Under ThreadSanitizer a race on the cache fails the run.
TEST_P(LibartExact, TwoThreadsRenderingDifferentGradientsAtOnce) { expect_same_output("threads 1", "5", "77"); }

INSTANTIATE_TEST_SUITE_P(Builds, LibartExact, testing::Values(GD_SCENES_PATCHED, GD_SCENES_INTEGER),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return info.index == 0 ? std::string("ProgramsLibart") : std::string("IntegerRows");
                         });

}  // namespace
