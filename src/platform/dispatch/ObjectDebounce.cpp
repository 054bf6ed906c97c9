/*
 * Keeps one one-shot timer per name in `m_pending`; an entry exists exactly while its call is
 * waiting, since firing and cancelling both erase it.
 */
#include "platform/dispatch/ObjectDebounce.h"

namespace dispatch {

Debouncer::~Debouncer()
{
    // Dropping the map's reference would not stop a timer, as the main loop holds another, and its
    // action uses `this`.
    for (auto& [selector, timer] : m_pending)
        timer->invalidate();
}

void Debouncer::debounce(const std::string& selector, dispatch::Seconds delay, std::function<void()> call)
{
    cancelDebounce(selector);
    m_pending[selector] = dispatch::Timer::scheduled(delay, false, [this, selector, call = std::move(call)](dispatch::Timer&) {
        // Forget the timer before calling, so that the call may debounce the same name again.
        auto keepAlive = m_pending[selector];
        m_pending.erase(selector);
        call();
    });
}

void Debouncer::cancelDebounce(const std::string& selector)
{
    auto found = m_pending.find(selector);
    if (found == m_pending.end())
        return;
    found->second->invalidate();
    m_pending.erase(found);
}

bool Debouncer::isPending(const std::string& selector) const { return m_pending.count(selector) != 0; }

} // namespace dispatch
