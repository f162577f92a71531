// The stand-in's answer to a command line. The program takes none, so the
// stand-in answers --help, -h and --version itself before it starts the
// program, and refuses anything else.
#pragma once

#include <cstdio>
#include <string>

namespace psp {

// Answers argv[1..argc): prints the help or the version line (program: the
// module's name and version) on stdout and returns 0, or prints one line on
// stderr and returns 2 for anything else. print_keys prints the keys of
// every display, below the settings.
int answer_arguments(int argc, char **argv, const std::string &program, void (*print_keys)(FILE *out));

// Prints text from column indent, wrapped at spaces to 79 columns; the first
// line continues whatever the caller printed up to column at.
void print_wrapped(FILE *out, const std::string &text, size_t indent, size_t at);

}  // namespace psp
