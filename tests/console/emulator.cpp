/*
 * Starts the emulator as a child process and collects its exit status, stdout and stderr, and
 * compares its screenshots with pictures drawn by the desktop renderer. The child's output goes to
 * files in a temporary folder, which are read back once it has ended. The desktop pictures depend
 * on g_rand, one generator shared by the whole process, so each picture supplies a callback that
 * restarts it.
 */
#include "tests/console/emulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/newlib_rand.h"
#include "tests/support/png.h"
#include "tests/support/renderer_picture.h"
#include "tests/support/run.h"

extern char **environ;

namespace {

// The renderer's rand() calls, linked here with --wrap=rand, draw from the
// console's C library's sequence.
testing_support::NewlibRand g_rand;

// Until make console has built the module, every test here is skipped.
class ConsoleBuilt : public ::testing::Environment {
public:
    void SetUp() override {
        if (access(GD_MODULE, F_OK) != 0)
            GTEST_SKIP() << "no " << GD_MODULE << ": run make console first";
    }
};
// GoogleTest takes ownership of the environment; registering it in a static initializer puts it in
// place before main runs the tests.
[[maybe_unused]] ::testing::Environment *const g_console_built = ::testing::AddGlobalTestEnvironment(new ConsoleBuilt);

}  // namespace

extern "C" int __wrap_rand() { return g_rand.next(); }

namespace console_test {

std::string console_file(const std::string &name) { return std::string(GD_CONSOLE_DIR) + "/" + name; }

// Any clock other than 333 gets the default build's folder.
std::string module_file(int mhz, const std::string &name) {
    return std::string(mhz == 333 ? GD_CONSOLE_333_DIR : GD_CONSOLE_DIR) + "/" + name;
}

EmulatorRun run_emulator(const std::string &module, const std::vector<std::string> &options, int timeout) {
    testing_support::TempDir tmp;
    std::vector<std::string> args = {console_file("psp-emu/run"), module, "--timeout=" + std::to_string(timeout)};
    args.insert(args.end(), options.begin(), options.end());
    // argv points into the strings of args, so args must not change from here until the spawn.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs = {"PSP_EMU_HOME=" + tmp.dir()};
    // An inherited PSP_EMU_HOME is dropped, so the child sees only the private one; 13 is the
    // length of the prefix with its equals sign.
    for (char **e = environ; *e; e++)
        if (strncmp(*e, "PSP_EMU_HOME=", 13) != 0)
            envs.push_back(*e);
    std::vector<char *> envp;
    for (auto &e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, tmp.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, tmp.path("log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    // posix_spawn returns the error number itself, hence strerror(rc) below, and takes argv[0] as
    // a path without searching PATH.
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + strerror(rc));
    int status = 0;
    waitpid(pid, &status, 0);

    EmulatorRun run;
    // A child killed by a signal has no exit code and gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = testing_support::read_file(tmp.path("out"));
    run.log = testing_support::read_file(tmp.path("log"));
    return run;
}

std::vector<unsigned char> desktop_picture(int frames) {
    return testing_support::renderer_picture(frames, [] { g_rand = testing_support::NewlibRand(); });
}

void expect_desktop_picture(const std::string &shot, int frames) {
    testing_support::Png png;
    // A failed ASSERT returns from this function only; the calling test carries on.
    ASSERT_TRUE(testing_support::read_png(shot, png)) << "no picture at " << shot;
    ASSERT_EQ(png.channels, 3);
    testing_support::expect_picture(png, desktop_picture(frames), "the desktop renderer's");
}

}  // namespace console_test
