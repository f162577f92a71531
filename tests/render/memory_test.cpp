// Memory over many frames, and a frame whose path allocation fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's heap statistics (its public interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

#include "render/frame.h"
#include "tests/render/frame_check.h"
#include "tests/support/glibc_rand.h"

namespace {

bool g_fail_next_malloc = false;
size_t g_failed_size = 0;

// Bytes of heap in use. The sanitizers own the heap in their builds, and
// the C library's counters then see none of it.
long long heap_in_use() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return (long long)__sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return (long long)(info.uordblks + info.hblkhd);
#endif
}

// The C library's per-thread cache keeps freed blocks counted as in use, and
// fills up as new block sizes come along; its counters are exact only with
// the cache off, which CTest does for this binary.
bool heap_count_exact() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    const char *tunables = getenv("GLIBC_TUNABLES");
    return tunables != nullptr && strstr(tunables, "glibc.malloc.tcache_count=0") != nullptr;
#endif
}

}  // namespace

// The binary is linked with --wrap=malloc: the renderer's calls of malloc,
// and those of the libart linked into it, land here.
extern "C" void *__real_malloc(size_t size);
extern "C" void *__wrap_malloc(size_t size) {
    if (g_fail_next_malloc) {
        g_fail_next_malloc = false;
        g_failed_size = size;
        return nullptr;
    }
    return __real_malloc(size);
}

namespace {

using namespace frame_check;

TEST(FrameMemory, StaysFlatOverManyFrames) {
    if (!heap_count_exact())
        GTEST_SKIP() << "needs GLIBC_TUNABLES=glibc.malloc.tcache_count=0";
    ASSERT_NE(frame_buffer(), nullptr);
    for (int n = 0; n < 10; n++)
        testLibart();
    long long before = heap_in_use();
    for (int n = 0; n < 100; n++)
        testLibart();
    EXPECT_EQ(heap_in_use() - before, 0);
}

// A failed path allocation skips the frame: the buffer is left as it was and
// no rand value is used, so the next frame draws the star the skipped one
// would have drawn. srand(1) rewinds the renderer's generator to its start.
TEST(FrameMemory, FailedPathAllocationSkipsTheFrame) {
    uint8_t *vram = frame_buffer();
    ASSERT_NE(vram, nullptr);
    fill_sentinel(vram);
    std::vector<uint8_t> sentinel = snapshot(vram);
    srand(1);

    g_fail_next_malloc = true;
    testLibart();
    EXPECT_FALSE(g_fail_next_malloc) << "the frame allocated nothing";
    EXPECT_EQ(g_failed_size, 1248u) << "the first allocation is the 52-entry path";
    EXPECT_EQ(memcmp(vram, sentinel.data(), sentinel.size()), 0) << "the skipped frame drew";

    testLibart();
    expect_frame(sentinel, vram, testing_support::glibc_rand_sequence(50).data());
}

}  // namespace
