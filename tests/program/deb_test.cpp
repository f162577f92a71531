// The Debian package as a user takes it: make deb builds it into
// build-deb/ (its build folder kept from run to run), lintian finds no
// error in it, and the program unpacked from it with dpkg-deb, on its own,
// draws the picture and names the README the package installs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/program/pictures.h"
#include "tests/support/png.h"
#include "tests/support/run.h"

using namespace testing_support;

namespace {

// A shell command's exit status, its output in the file out.
int shell(const std::string &command, const std::string &out) {
    int rc = std::system((command + " >" + shell_quoted(out) + " 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The last lines of a log, for a failure's message.
std::string tail(const std::string &path) {
    std::string text = read_file(path);
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

TEST(DebianPackage, BuildsAndItsProgramDrawsThePictureUnpacked) {
    TempDir tmp;
    const std::string top = GD_SOURCE_DIR, log = tmp.path("log");
    ASSERT_EQ(shell("make -C " + shell_quoted(top) + " deb DEPS=no JOBS=2", log), 0) << tail(log);
    ASSERT_EQ(shell("dpkg --print-architecture", tmp.path("arch")), 0);
    std::string arch = read_file(tmp.path("arch"));
    arch.erase(arch.find_last_not_of('\n') + 1);
    const std::string debs = top + "/build-deb/";
    std::string deb = debs + "gradientdemo_" GD_VERSION "-1_" + arch + ".deb";
    ASSERT_TRUE(std::filesystem::exists(deb)) << deb << " is not there: the package has another version or name";
    for (const char *module : {"window", "terminal", "record"})
        EXPECT_TRUE(std::filesystem::exists(debs + "gradientdemo-" + module + "_" GD_VERSION "-1_" + arch + ".deb"))
            << module;
    EXPECT_EQ(shell("lintian --fail-on error " + shell_quoted(debs + "gradientdemo_" GD_VERSION "-1_" + arch +
                                                             ".changes"),
                    log),
              0)
        << read_file(log);

    std::string root = tmp.path("root");
    ASSERT_EQ(shell("dpkg-deb -x " + shell_quoted(deb) + " " + shell_quoted(root), log), 0) << read_file(log);
    std::string program = root + "/usr/bin/gradientdemo";
    Exit e = run_program({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=60",
                          "PSP_SCREENSHOT=" + tmp.path("shot.png")},
                         60, tmp.dir(), program);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    Png shot;
    ASSERT_TRUE(read_png(tmp.path("shot.png"), shot));
    ASSERT_EQ(shot.channels, 3);
    EXPECT_TRUE(shot.pixels == pictures_after_each_frame(60).back()) << "not the picture after 60 frames";

    ASSERT_EQ(shell(shell_quoted(program) + " --help", log), 0);
    std::string readme = root + "/usr/share/doc/gradientdemo/README.md";
    EXPECT_NE(read_file(log).find("More in the README: " + readme + "\n"), std::string::npos) << read_file(log);
    EXPECT_TRUE(std::filesystem::exists(readme));
}

}  // namespace
