// Runs the console module in the console emulator that make console
// installs into build-console/psp-emu, and reads back what make console built.
#pragma once

#include <string>
#include <vector>

namespace console_test {

// Files of the console build (GD_CONSOLE_DIR).
std::string console_file(const std::string &name);

// The modules make test-console builds, by their CPU clock in MHz: 222,
// the system's, which the default module leaves alone, and 333, set by the
// start-up of the module built with CPU_MHZ=333.
constexpr int kClocks[] = {222, 333};
// The module file (gradientdemo.elf, EBOOT.PBP) built for that clock.
std::string module_file(int mhz, const std::string &name);

struct EmulatorRun {
    int status = -1;  // the emulator's exit status; -1 when it did not exit
    std::string out;  // stdout: the --stats line
    std::string log;  // stderr: with -l, the emulator's log
};

// Runs the emulator on module with the given options, in a private home
// folder, stopped by the emulator itself after timeout seconds of host time.
EmulatorRun run_emulator(const std::string &module, const std::vector<std::string> &options, int timeout = 120);

// The desktop renderer's picture after `frames` frames: testLibart drawn
// with Debian's binary libart into zeroed video memory, from newlib's rand
// sequence, cut to the 480 x 272 RGB bytes the display shows.
std::vector<unsigned char> desktop_picture(int frames);

// Fails the test unless the PNG at shot is desktop_picture(frames).
void expect_desktop_picture(const std::string &shot, int frames);

}  // namespace console_test
