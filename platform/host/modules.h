// The program's own shared modules (gradientdemo-NAME.so): the parts that
// need large libraries (SDL, chafa, FFmpeg) are loaded only when chosen, so
// that the program itself starts with the C and C++ run-times alone.
#pragma once

#include <string>

namespace psp {

// Loads the module NAME from the program's folder (the build folder), or
// else from LIBDIR/gradientdemo under its prefix (an installed program), and
// returns its symbol. nullptr, with why set to one line that names the
// Debian packages the module needs, when it does not load.
void *load_module(const char *name, const char *symbol, const char *packages, std::string &why);

}  // namespace psp
