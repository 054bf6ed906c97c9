#pragma once
// A timer on the main loop. While valid, the main loop keeps it alive; `invalidate` stops it for
// good. A one-shot timer invalidates itself after firing.

#include "platform/dispatch/Queue.h"

#include <memory>

typedef struct _GSource GSource;

namespace dispatch {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Action = std::function<void(Timer&)>;

    // Schedules a timer that fires after `interval` (and then every `interval` when `repeats`).
    static std::shared_ptr<Timer> scheduled(Seconds interval, bool repeats, Action action);
    ~Timer();

    void invalidate();
    bool isValid() const { return m_source != nullptr; }
    Seconds interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }

private:
    Timer(Seconds interval, bool repeats, Action action);
    static int onFire(void* data);

    Seconds m_interval;
    bool m_repeats;
    Action m_action;
    GSource* m_source = nullptr;
};

} // namespace dispatch
