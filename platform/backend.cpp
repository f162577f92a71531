/*
 * Keeps the backend in use in one atomic pointer.
 */
#include "platform/backend.h"

#include <atomic>

namespace psp {

namespace {
std::atomic<const Backend *> g_backend{nullptr};
}

void backend_select(const Backend *b) { g_backend = b; }

bool backend_leak_checkable() {
    const Backend *b = g_backend;
    return b == nullptr || b->leak_checkable;
}

void backend_close() {
    // The exchange gives the pointer to one caller, so racing threads close it once.
    if (const Backend *b = g_backend.exchange(nullptr))
        b->close();
}

}  // namespace psp
