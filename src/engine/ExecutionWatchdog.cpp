/*
 * Limits each watched call with a delayed task on the global queue. The watch's begin and end, the
 * expiry and detaching share one mutex-guarded state. The expiry requests termination, and the end
 * of the watch withdraws it.
 */
#include "engine/ExecutionWatchdog.h"

#include "platform/foundation/Log.h"

#include <v8.h>

namespace engine {

ExecutionWatchdog::ExecutionWatchdog(v8::Isolate* isolate, dispatch::Seconds limit) : m_limit(limit)
{
    m_state->isolate = isolate;
}

ExecutionWatchdog::~ExecutionWatchdog() { detach(); }

void ExecutionWatchdog::detach()
{
    // Waits out an expiry that is just terminating, so the isolate outlives that call.
    std::lock_guard lock(m_state->mutex);
    m_state->isolate = nullptr;
    m_state->running = false;
}

void ExecutionWatchdog::begin()
{
    uint64_t generation;
    {
        std::lock_guard lock(m_state->mutex);
        // Pending expiries are not cancelled: if call 1 ends early and call 2 begins, the expiry
        // holding 1 finds 2 here and returns.
        generation = ++m_state->generation;
        m_state->running = true;
        m_state->terminated = false;
    }
    // The expiry holds the state weakly: it neither keeps a gone wrapper's state alive nor touches
    // an isolate that was detached in the meantime.
    std::weak_ptr<State> weakState = m_state;
    dispatch::after(m_limit, dispatch::globalQueue(), [weakState, generation] {
        auto state = weakState.lock();
        if (!state)
            return;
        std::lock_guard lock(state->mutex);
        if (!state->running || state->generation != generation || !state->isolate)
            return;
        // Set under the lock that guarded the check, so end() either sees this and cancels, or has
        // already cleared `running` and the expiry returned.
        state->terminated = true;
        state->isolate->TerminateExecution();
    });
}

void ExecutionWatchdog::end()
{
    bool terminated;
    v8::Isolate* isolate;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->running = false;
        terminated = m_state->terminated;
        isolate = m_state->isolate;
    }
    if (terminated && isolate) {
        foundation::printToConsole("Script stopped after running for more than %g s\n", m_limit.count());
        isolate->CancelTerminateExecution();
    }
}

ExecutionWatchdog::Watch::Watch(ExecutionWatchdog& watchdog) : m_watchdog(watchdog) { m_watchdog.begin(); }

ExecutionWatchdog::Watch::~Watch() { m_watchdog.end(); }

} // namespace engine
