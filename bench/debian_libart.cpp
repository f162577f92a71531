/*
 * Loads Debian's libart on the first call and fills the caller's table with its function pointers;
 * the library is never closed, so they stay valid.
 */
#include "bench/debian_libart.h"

#include <dlfcn.h>

namespace {

template <typename F>
bool find(void *handle, const char *name, F &f, std::string &why) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    if (f == nullptr)
        why = std::string(GD_DEBIAN_LIBART ": no ") + name;
    return f != nullptr;
}

}  // namespace

bool load_debian_libart(DebianLibart &lib, std::string &why) {
    // RTLD_DEEPBIND: the library's calls between its own functions stay in
    // it, not in the patched copy linked into this program.
    static void *handle = dlopen(GD_DEBIAN_LIBART, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (handle == nullptr) {
        // The static handle remembers a failed open, so on a later call dlerror may return null
        // and the fixed text is used.
        const char *error = dlerror();
        why = error != nullptr ? error : GD_DEBIAN_LIBART ": cannot be loaded";
        return false;
    }
    // Stops at the first missing symbol: why names that one, and the pointers after it are left
    // unset.
    return find(handle, "art_svp_from_vpath", lib.svp_from_vpath, why) &&
           find(handle, "art_render_new", lib.render_new, why) && find(handle, "art_render_svp", lib.render_svp, why) &&
           find(handle, "art_render_gradient_linear", lib.render_gradient_linear, why) &&
           find(handle, "art_render_invoke", lib.render_invoke, why) &&
           find(handle, "art_svp_free", lib.svp_free, why);
}
