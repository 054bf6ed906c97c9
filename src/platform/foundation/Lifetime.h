#pragma once
// Whether an object still lives, for callbacks that outlive the call that scheduled them.
//
// An object that hands `this` to a callback it does not own the end of (a timer, a queue, a child
// process, an HTTP exchange, a sheet, a notification) holds a `Lifetime` as a member and gives the
// callback a handle instead of a bare pointer:
//
//     foundation::Lifetime m_lifetime;                        // the last member: it dies first
//
//     auto self = m_lifetime.handle(this);                    // ObjectHandle<Uploader>
//     queue.async([self] {
//         if (auto uploader = self.lock())                    // ObjectGuard<Uploader>, null when dead
//             uploader->finish();
//     });
//
//     auto alive = m_lifetime.handle();                       // LifetimeHandle, when the callback
//     timer([this, alive] { if (!alive.expired()) tick(); }); // already holds `this`
//
// Threads. The owner lives and dies on one thread, nearly always the main thread. Handles may be
// copied, carried and dropped on any thread (through a worker queue and back), but `expired()` and
// `lock()` answer something the caller can act on only on the owner's thread: elsewhere the owner
// may die between the check and the use. A callback that runs on a worker therefore hops back to
// the owner's thread before it checks.
//
// A guard does not keep the object alive; it marks "a callback is running inside this object". An
// object destroyed while a guard is held (the callback ends up destroying the object it runs in)
// is a use-after-free waiting for the next line of that callback, so debug builds assert in the
// owner's destructor. Handles held by callbacks still pending when the object dies are the normal
// case and never assert: they read as expired.
//
// Identity belongs to the object, not to its contents: a copy or a move of an owner is a new object
// with a lifetime of its own (its handles start fresh), the moved-from object keeps its own, and
// assigning to an owner leaves its handles as they are. Handles therefore always point at the
// object they were made from and expire exactly when it is destroyed.
//
// The same rule for the other ways one object reaches another, so that each relation is held one
// way throughout:
//   - a delegate, data source or client interface the object reports to but does not own is a
//     `std::weak_ptr<Interface>` given through `setDelegate` (the window's, the table's, the
//     transpiler's, the child process's), locked for each call;
//   - a part the object owns and calls (a colouring or completion strategy it was given) is owned:
//     a `std::unique_ptr`, or a `std::shared_ptr` where a test or a second user keeps it too;
//   - a part that calls back into its owner holds a plain pointer or reference to the owner, which
//     outlives it (a web engine's client, a document's collaborators);
//   - a handler or one-shot answer is a `std::function`; when it captures `this` of an object that
//     may be gone before it runs, it captures a handle from this file beside it.

#include "platform/foundation/Assertions.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace foundation {

class Lifetime;

// Held on the stack while a callback runs inside a live object; empty when the object had died.
// For `T = void` it only answers whether the object lived; otherwise it reaches the object.
template<typename T>
class BasicLifetimeGuard {
public:
    BasicLifetimeGuard() = default;

    explicit operator bool() const noexcept { return m_held != nullptr; }

    template<typename U = T> requires(!std::is_void_v<U>)
    U* get() const noexcept { return m_held.get(); }
    template<typename U = T> requires(!std::is_void_v<U>)
    U* operator->() const noexcept { return m_held.get(); }
    template<typename U = T> requires(!std::is_void_v<U>)
    U& operator*() const noexcept { return *m_held; }

private:
    template<typename> friend class BasicLifetimeHandle;
    explicit BasicLifetimeGuard(std::shared_ptr<T> held) : m_held(std::move(held)) {}

    std::shared_ptr<T> m_held;
};

// What a callback captures: it expires when the object it was made from is destroyed. A
// default-made handle has always expired.
template<typename T>
class BasicLifetimeHandle {
public:
    BasicLifetimeHandle() = default;

    bool expired() const noexcept { return m_watched.expired(); }
    // A guard for the duration of a callback, or an empty one once the object is gone.
    BasicLifetimeGuard<T> lock() const noexcept { return BasicLifetimeGuard<T>(m_watched.lock()); }

private:
    friend class Lifetime;
    explicit BasicLifetimeHandle(std::weak_ptr<T> watched) : m_watched(std::move(watched)) {}

    std::weak_ptr<T> m_watched;
};

using LifetimeHandle = BasicLifetimeHandle<void>;
using LifetimeGuard = BasicLifetimeGuard<void>;
template<typename T>
using ObjectHandle = BasicLifetimeHandle<T>;
template<typename T>
using ObjectGuard = BasicLifetimeGuard<T>;

// The token an object holds as a member. Declare it last, so that it expires before the other
// members are destroyed: a callback that checks its handle never reaches a half-destroyed object.
class Lifetime {
public:
    Lifetime() : m_token(std::make_shared<Token>()) {}
    // A copy or a move is a new object: it gets a lifetime of its own.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) noexcept { return *this; }
    ~Lifetime() { end(); }

    // Expires the handles now rather than when the destructor is done, for a destructor whose own
    // work (ending a process fails what is still due from it) must no longer reach the object.
    // Handles made afterwards have expired from the start.
    void end() noexcept
    {
        // The token's only other owners are guards: one still held means a callback is running
        // inside the object being destroyed.
        VD_ASSERT(m_token.use_count() <= 1, "An object was destroyed while a callback was running inside it");
        m_token.reset();
    }

    LifetimeHandle handle() const { return LifetimeHandle(std::weak_ptr<void>(m_token)); }
    // A handle that also reaches `object` (the owner of this token, or one of its parts) while it lives.
    template<typename T>
    ObjectHandle<T> handle(T* object) const { return ObjectHandle<T>(weakPointer(object)); }
    // The same as a `std::weak_ptr`, for interfaces that take one (targets held weakly): it expires
    // with this token, and a `lock()` held across the owner's destruction asserts as a guard does.
    template<typename T>
    std::weak_ptr<T> weakPointer(T* object) const { return std::shared_ptr<T>(m_token, object); }

private:
    struct Token {};
    std::shared_ptr<Token> m_token;
};

} // namespace foundation
