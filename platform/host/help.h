// The stand-in's answer to --help, -h and --version. The program takes no
// command line, so the stand-in reads it itself before it starts the
// program: these, and the settings' flags.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host/settings.h"

namespace psp {

// Prints the help or the version line (program: the module's name and
// version) on stdout and returns 0, or 1 when stdout takes nothing.
// print_keys prints the keys of every display, below the settings.
int answer_command_line(CommandLine::Ask ask, const std::string &program, void (*print_keys)(FILE *out));

// Prints text from column indent, wrapped at spaces to 79 columns; the first
// line continues whatever the caller printed up to column at.
void print_wrapped(FILE *out, const std::string &text, size_t indent, size_t at);

}  // namespace psp
