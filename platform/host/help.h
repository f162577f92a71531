// The stand-in's answer to a command line. The program takes none, so the
// stand-in answers --help, -h and --version itself before it starts the
// program, and refuses anything else.
#pragma once

#include <cstdio>
#include <string>

namespace psp {

// Answers argv[1..argc): prints the help or the version line (program: the
// module's name and version) on stdout and returns 0, or prints one line on
// stderr and returns 2 for anything else.
int answer_arguments(int argc, char **argv, const std::string &program);

// Prints the keys the window answers, with what each does, as --help lists
// them; the window prints them too as it opens.
void print_window_keys(FILE *out);

}  // namespace psp
