#pragma once
// Debug-only checks of what the code relies on. In a debug build a failed check writes where it
// failed and why to standard error and aborts the process; with NDEBUG the checks compile to
// nothing and their arguments are not evaluated, so they may be as thorough as is cheap.
//
//   VD_ASSERT(condition, message)          an invariant; `message` is a string literal
//   VD_ASSERT_MAIN_THREAD()                the caller runs on the main thread (views, windows,
//                                          timers, notifications, the transpiler)
//   VD_ASSERT_OWN_THREAD(affinity, what)   an object that belongs to the thread that first used it
//                                          (one serving a serial queue) is used on that thread
//   VD_DEBUG_CHECK(call)                   calls a check made of VD_ASSERTs (one that walks what an
//                                          edit changed, say); with NDEBUG the call is not made

#include <atomic>
#include <thread>

namespace dispatch {
bool isMainThread();
}

namespace foundation {

// Writes "file:line: function: message (condition)" to standard error and aborts.
[[noreturn]] void assertionFailed(const char* file, int line, const char* function, const char* condition, const char* message);

// Remembers the first thread that asks, and answers afterwards whether the caller is that thread.
// Copies start unbound: a copy is a new object that belongs to whoever uses it first.
class ThreadAffinity {
public:
    ThreadAffinity() = default;
    ThreadAffinity(const ThreadAffinity&) {}
    ThreadAffinity& operator=(const ThreadAffinity&) { return *this; }

    // Binds to the calling thread when unbound; answers whether the caller is the bound thread.
    bool isOwnThread() noexcept
    {
        std::thread::id expected {};
        const std::thread::id self = std::this_thread::get_id();
        return m_owner.compare_exchange_strong(expected, self) || expected == self;
    }
    // Forgets the thread, for an object handed over to another thread for good.
    void release() noexcept { m_owner.store(std::thread::id {}); }

private:
    std::atomic<std::thread::id> m_owner {};
};

} // namespace foundation

#ifdef NDEBUG
#define VD_ASSERT(condition, message) ((void)sizeof(!(condition)))
#define VD_ASSERT_OWN_THREAD(affinity, what) ((void)sizeof(affinity))
#define VD_DEBUG_CHECK(call) ((void)sizeof(((call), 0)))
#else
#define VD_ASSERT(condition, message) \
    ((condition) ? (void)0 : ::foundation::assertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__, #condition, message))
#define VD_ASSERT_OWN_THREAD(affinity, what) VD_ASSERT((affinity).isOwnThread(), what " used on a thread other than its own")
#define VD_DEBUG_CHECK(call) (call)
#endif

#define VD_ASSERT_MAIN_THREAD() VD_ASSERT(::dispatch::isMainThread(), "used off the main thread")
