/*
 * Finds a shared module on disk, loads it and returns one symbol from it, or else composes a line
 * that says why that failed and which packages to install.
 */
#include "platform/host/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace psp {

namespace {

std::string module_path(const char *name) {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string file = std::string("gradientdemo-") + name + ".so";
    // Without the program's own path the bare file name is returned; having no slash, it leaves
    // dlopen to its library search.
    if (ec)
        return file;
    std::filesystem::path beside = program.parent_path() / file;
    std::filesystem::path installed = program.parent_path() / GD_INSTALLED_MODULES / file;
    // The installed copy is taken only when it exists and none lies beside the program. With
    // neither there, the path beside the program is the one dlopen's error names.
    return (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0 ? installed : beside).string();
}

// "a", "a and b", "a, b and c".
std::string listed(const std::string &packages) {
    std::string out, word;
    std::vector<std::string> words;
    // One step past the end, so that the last word is stored without a trailing space.
    for (size_t at = 0; at <= packages.size(); at++) {
        if (at == packages.size() || packages[at] == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += packages[at];
        }
    }
    for (size_t i = 0; i < words.size(); i++)
        out += (i == 0 ? "" : i + 1 < words.size() ? ", " : " and ") + words[i];
    return out;
}

}  // namespace

void *load_module(const char *name, const char *symbol, const char *packages, std::string &why) {
    std::string path = module_path(name);
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void *found = module ? dlsym(module, symbol) : nullptr;
    if (found)
        return found;
    const char *error = dlerror();
    std::string cause = error ? error : "no " + std::string(symbol) + " in " + path;
    std::string what = std::string(packages).find(' ') == std::string::npos ? "package " : "packages ";
    why = "its module does not load (" + cause + "); install the Debian " + what + listed(packages);
    return nullptr;
}

}  // namespace psp
