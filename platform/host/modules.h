// The program's own shared modules (gradientdemo-NAME.so): the parts that
// need large libraries (SDL, chafa, FFmpeg) are loaded only when chosen, so
// that the program itself starts with the C and C++ run-times alone.
//
// A module is the program's own or it is not loaded: it is looked for only
// by absolute path, in the program's folder (the build's) or else in
// LIBDIR/gradientdemo under its prefix (an installed program), and it is
// refused, before any of its code is mapped, when it is not a regular file,
// is owned by another user than root or the one running the program, may be
// written to by others or lies in a folder others may write to (without the
// sticky bit), is cut short, or was made by another build (its entry
// record's first member is not this build's GD_BUILD_ID, gd_build_id.h).
#pragma once

#include <cstddef>
#include <string>

namespace psp {

// Why a module did not load.
enum class ModuleFailure {
    Missing,  // it, or a library it needs, is not installed
    Refused,  // it is not the program's own (above)
    Failed,   // the system could not load it (memory, an address-space limit)
};

// Loads the module NAME and returns its entry record, the symbol of size
// bytes whose first member is the build it was made by. nullptr, with why
// set to one line (naming the Debian packages the module needs when it is
// missing) and failure to why, when it does not load.
const void *load_module(const char *name, const char *symbol, size_t size, const char *packages, std::string &why,
                        ModuleFailure &failure);

}  // namespace psp
