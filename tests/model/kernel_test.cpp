// Threads and callbacks of the stand-in's thread manager.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "console/psp.h"
#include "platform/model/errors.h"
#include "platform/model/kernel.h"
#include "platform/model/trace.h"
#include "tests/support/names.h"

namespace {

// A valid entry for threads that are created but never run, so that it cannot be the reason for a
// refusal.
int idle(unsigned int, void *) { return 0; }

// One call that must fail, with a single bad argument in each row, so that the error code
// identifies the check. The other values, such as priority 17 and stack 4000, are ones the probe
// threads are created with.
struct BadThread {
    const char *what;
    const char *name;
    ThreadEntry entry;
    int priority;
    int stack;
    int error;
};

// Makes gtest print the row's description instead of the struct's bytes.
void PrintTo(const BadThread &b, std::ostream *os) { *os << b.what; }

class CreateThreadRejects : public ::testing::TestWithParam<BadThread> {};

TEST_P(CreateThreadRejects, WithTheConsolesErrorAndCreatesNothing) {
    const BadThread &b = GetParam();
    // Ids are handed out one after another, so two good calls around the bad one reveal whether it
    // used one up: the second would then get before + 2.
    int before = sceKernelCreateThread("probe", idle, 17, 4000, 0, nullptr);
    EXPECT_EQ(sceKernelCreateThread(b.name, b.entry, b.priority, b.stack, 0, nullptr), b.error);
    // Nothing was created in between: the next thread takes the next id.
    int after = sceKernelCreateThread("probe", idle, 17, 4000, 0, nullptr);
    EXPECT_EQ(after, before + 1);
}

// The long name has exactly 32 characters before its terminator, and that is already too many.
INSTANTIATE_TEST_SUITE_P(
    Each, CreateThreadRejects,
    ::testing::Values(BadThread{"no name", nullptr, idle, 17, 4000, psp::kErrorIllegalArgument},
                      BadThread{"empty name", "", idle, 17, 4000, psp::kErrorIllegalArgument},
                      BadThread{"long name", "a_thread_name_of_thirty_two_char", idle, 17, 4000,
                                psp::kErrorIllegalArgument},
                      BadThread{"no entry", "t", nullptr, 17, 4000, psp::kErrorIllegalEntry},
                      BadThread{"priority 0", "t", idle, 0, 4000, psp::kErrorIllegalPriority},
                      BadThread{"priority 127", "t", idle, 127, 4000, psp::kErrorIllegalPriority},
                      BadThread{"stack 0", "t", idle, 17, 0, psp::kErrorIllegalStackSize},
                      BadThread{"stack negative", "t", idle, 17, -4000, psp::kErrorIllegalStackSize},
                      BadThread{"stack 511", "t", idle, 17, 511, psp::kErrorIllegalStackSize}),
    [](const auto &info) { return testing_support::words_name(info.param.what); });

// What a started thread saw.
struct Seen {
    unsigned int arglen = 0;
    std::string args;
    // Whether the thread was given the caller's own pointer rather than a copy's.
    bool argp_is_callers = false;
    // The size of the host thread's stack, which may be larger than the one asked for.
    size_t stack = 0;
    // Linux limits a thread's name to 16 bytes with its terminator; "update_thread" needs 14.
    char host_name[16] = {};
};
// A thread entry gets only a length and a block, and the block is itself under test, so the result
// travels through this global. It must be set before the thread starts.
std::promise<Seen> *g_seen;
const char *g_callers_args;

int observe(unsigned int arglen, void *argp) {
    Seen s;
    s.arglen = arglen;
    // Takes exactly arglen bytes, since the 3 passed for "abc" leave out the terminator.
    s.args.assign((const char *)argp, arglen);
    s.argp_is_callers = argp == g_callers_args;
    pthread_attr_t attr;
    // Reads the attributes of the running thread, not the ones it was created with; the attr it
    // fills has to be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &s.stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), s.host_name, sizeof s.host_name);
    // Comes last, because the test reads the result as soon as the promise is set.
    g_seen->set_value(s);
    return 0;
}

TEST(StartThread, RunsTheEntryOnANamedHostThreadWithACopyOfTheArguments) {
    std::promise<Seen> seen;
    g_seen = &seen;
    char args[] = "abc";
    g_callers_args = args;
    int id = sceKernelCreateThread("update_thread", observe, 17, 0xFA0, 0, nullptr);
    ASSERT_GT(id, 0);
    ASSERT_EQ(sceKernelStartThread(id, 3, args), 0);
    // The thread may already have answered; the promise keeps the value until the future is taken.
    auto f = seen.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Seen s = f.get();
    EXPECT_EQ(s.arglen, 3u);
    EXPECT_EQ(s.args, "abc");
    EXPECT_FALSE(s.argp_is_callers) << "the argument block is copied";
    EXPECT_GE(s.stack, 4000u);
    EXPECT_STREQ(s.host_name, "update_thread");

    psp::ThreadInfo info;
    ASSERT_TRUE(psp::kernel_thread_info(id, info));
    EXPECT_EQ(info.priority, 17);
    EXPECT_EQ(info.stack_size, 4000);
    EXPECT_GE(info.host_stack_size, 4000u);

    // Expected whether or not the entry has returned by now, as nothing here waits for the thread
    // to end.
    EXPECT_EQ(sceKernelStartThread(id, 0, nullptr), psp::kErrorNotDormant) << "started twice";
    EXPECT_EQ(sceKernelStartThread(id + 1000, 0, nullptr), psp::kErrorUnknownThread);
    // A thread that was never started, so that the missing block is the only reason to refuse the
    // start.
    int other = sceKernelCreateThread("other", idle, 17, 4000, 0, nullptr);
    EXPECT_EQ(sceKernelStartThread(other, 8, nullptr), psp::kErrorIllegalArgument) << "arguments without a block";
}

// The exit callback runs on the thread that created it, while it sleeps.
std::promise<std::string> *g_ran_on;
std::promise<void> *g_sleeper_registered;
// Atomic because the callback runs on the console thread while the test reads the count from its
// own.
std::atomic<int> g_callback_runs{0};

// Reports the name of the thread it runs on, and adds " common" if the pointer given at creation
// came through. The count goes up before the promise is set, so a test that has the answer also
// sees the count.
int on_exit(int, int, void *common) {
    g_callback_runs++;
    g_ran_on->set_value(std::string(psp::current_thread_name()) + (common == (void *)0x1234 ? " common" : ""));
    return 0;
}

// Signals before it sleeps, because it cannot do so afterwards. The exit request may therefore
// arrive a moment before the sleep begins, which the request's ten seconds allow for.
int sleeper(unsigned int, void *) {
    int cb = sceKernelCreateCallback("Exit Callback", on_exit, (void *)0x1234);
    sceKernelRegisterExitCallback(cb);
    g_sleeper_registered->set_value();
    sceKernelSleepThreadCB();
    return 0;
}

TEST(Callbacks, TheExitCallbackRunsOnTheSleepingThreadThatCreatedIt) {
    std::promise<std::string> ran_on;
    std::promise<void> registered;
    g_ran_on = &ran_on, g_sleeper_registered = &registered;
    using psp::ExitDelivery;
    EXPECT_EQ(psp::kernel_deliver_exit_request(std::chrono::seconds(10)), ExitDelivery::NoCallback)
        << "nothing registered yet";
    int id = sceKernelCreateThread("sleeper", sleeper, 17, 4000, 0, nullptr);
    ASSERT_EQ(sceKernelStartThread(id, 0, nullptr), 0);
    // Registration happens on the new thread: notify once it is there, and
    // give it the time to go to sleep.
    ASSERT_EQ(registered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(psp::kernel_deliver_exit_request(std::chrono::seconds(10)), ExitDelivery::Taken);
    auto f = ran_on.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(f.get(), "sleeper common");
    EXPECT_EQ(g_callback_runs.load(), 1);
}

// A thread that registered the exit callback but never waits for callbacks
// cannot take the request; once it has ended, it never can.
std::promise<void> *g_registered, *g_release;
// Must stay 0: no exit request in this test may reach the callback.
std::atomic<int> g_untaken_runs{0};

int never_runs(int, int, void *) { return ++g_untaken_runs; }

int busy_elsewhere(unsigned int, void *) {
    sceKernelRegisterExitCallback(sceKernelCreateCallback("Exit Callback", never_runs, nullptr));
    g_registered->set_value();
    // An ordinary wait on a future, not one of the kernel's callback waits, so the callback gets
    // no chance to run here.
    g_release->get_future().wait();
    return 0;
}

TEST(Callbacks, AnExitRequestItsThreadCannotTakeIsSaidSo) {
    std::promise<void> registered, release;
    g_registered = &registered, g_release = &release;
    using psp::ExitDelivery;
    int id = sceKernelCreateThread("busy", busy_elsewhere, 17, 4000, 0, nullptr);
    ASSERT_EQ(sceKernelStartThread(id, 0, nullptr), 0);
    ASSERT_EQ(registered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Kept short, since the first request is expected to use it up without being taken.
    auto grace = std::chrono::milliseconds(100);
    ExitDelivery d = psp::kernel_deliver_exit_request(grace);
    ASSERT_EQ(d, ExitDelivery::NotWaiting);
    release.set_value();
    // The release only lets the entry return, and the thread ends some time later. Requests are
    // repeated while the answer is still NotWaiting, at most 1000 times so that a failure cannot
    // loop forever.
    for (int i = 0; i < 1000 && d == ExitDelivery::NotWaiting; i++)
        d = psp::kernel_deliver_exit_request(grace);
    EXPECT_EQ(d, ExitDelivery::ThreadEnded);
    EXPECT_EQ(g_untaken_runs.load(), 0);
}

TEST(Callbacks, BadCallsAreRefused) {
    EXPECT_EQ(sceKernelCreateCallback("cb", on_exit, nullptr), psp::kErrorIllegalThread)
        << "the test's thread is no console thread";
    // Makes the test's own thread a console thread. It has to come after the check above, which
    // needs a foreign thread, and before those below, which would otherwise fail for the thread
    // and not for their arguments.
    psp::kernel_adopt_thread("test_main", 0x80000000, 32);
    EXPECT_EQ(sceKernelCreateCallback(nullptr, on_exit, nullptr), psp::kErrorIllegalArgument);
    EXPECT_EQ(sceKernelCreateCallback("cb", nullptr, nullptr), psp::kErrorIllegalArgument);
    EXPECT_EQ(sceKernelRegisterExitCallback(987654), psp::kErrorUnknownCallback);
    // The same call that was refused at the start now succeeds, so the adoption is what made the
    // difference.
    EXPECT_GT(sceKernelCreateCallback("cb", on_exit, nullptr), 0);
}

}  // namespace
