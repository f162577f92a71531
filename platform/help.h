// The stand-in's answer to a command line. The program takes none, so the
// stand-in answers --help, -h and --version itself before it starts the
// program, and refuses anything else.
#pragma once

#include <string>

namespace psp {

// Answers argv[1..argc): prints the help or the version line (program: the
// module's name and version) on stdout and returns 0, or prints one line on
// stderr and returns 2 for anything else.
int answer_arguments(int argc, char **argv, const std::string &program);

}  // namespace psp
