#pragma once
// Stops a script that runs too long. Every evaluate and invoke of a `V8Wrapper` runs under a
// `Watch`; when the watched call is still running once the time limit has passed, the watchdog
// terminates the isolate's execution from another thread (V8 allows `TerminateExecution` from any
// thread). When the watch ends it cancels the termination again, so that the isolate takes the
// next script as if nothing had happened.

#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace v8 {
class Isolate;
}

namespace engine {

class ExecutionWatchdog {
public:
    ExecutionWatchdog(v8::Isolate* isolate, dispatch::Seconds limit);
    ~ExecutionWatchdog();

    dispatch::Seconds limit() const { return m_limit; }

    // Forgets the isolate; a later expiry then has nothing to stop. Called before the isolate goes.
    void detach();

    // Watches one call into the isolate. Must live inside the call's entry (see IsolateEntry).
    class Watch {
    public:
        explicit Watch(ExecutionWatchdog& watchdog);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        ExecutionWatchdog& m_watchdog;
    };

private:
    struct State {
        std::mutex mutex;
        v8::Isolate* isolate = nullptr;
        uint64_t generation = 0; // one per watched call, so that a late expiry hits nothing
        bool running = false;
        bool terminated = false;
    };

    void begin();
    void end();

    std::shared_ptr<State> m_state = std::make_shared<State>();
    dispatch::Seconds m_limit;
};

} // namespace engine
