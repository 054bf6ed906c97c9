/*
 * Merges requests for a heap trim into one delayed malloc_trim call on the global queue; without
 * glibc a request does nothing.
 */
#include "platform/foundation/MemoryRelease.h"

#include "platform/dispatch/Queue.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace foundation {

namespace {
constexpr dispatch::Seconds kAfterRelease { 1.0 };
std::atomic<bool> g_passPending { false };
} // namespace

void returnFreedMemorySoon()
{
#if defined(__GLIBC__)
    if (g_passPending.exchange(true))
        return;
    dispatch::after(kAfterRelease, dispatch::globalQueue(), [] {
        // Cleared before the trim, so a request made while it runs books another pass.
        g_passPending = false;
        malloc_trim(0);
    });
#endif
}

} // namespace foundation
