#include "platform/dispatch/Timer.h"

#include "platform/foundation/Assertions.h"

#include <glib.h>

namespace dispatch {

Timer::Timer(Seconds interval, bool repeats, Action action)
    : m_interval(interval), m_repeats(repeats), m_action(std::move(action)) {}

Timer::~Timer() { invalidate(); }

std::shared_ptr<Timer> Timer::scheduled(Seconds interval, bool repeats, Action action)
{
    // Timers fire on the main loop; one made elsewhere would race with it over its source.
    VD_ASSERT_MAIN_THREAD();
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(action)));
    const guint ms = timeoutMilliseconds(interval);
    timer->m_source = g_timeout_source_new(ms);
    // The source holds a strong reference: a scheduled timer lives until it is invalidated.
    g_source_set_callback(timer->m_source, reinterpret_cast<GSourceFunc>(&Timer::onFire),
                          new std::shared_ptr<Timer>(timer),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Timer>*>(data); });
    g_source_attach(timer->m_source, g_main_context_default());
    return timer;
}

int Timer::onFire(void* data)
{
    std::shared_ptr<Timer> self = *static_cast<std::shared_ptr<Timer>*>(data); // kept for this call
    if (!self->isValid())
        return G_SOURCE_REMOVE;
    if (!self->m_repeats) {
        self->m_action(*self);
        self->invalidate();
        return G_SOURCE_REMOVE;
    }
    self->m_action(*self);
    return self->isValid() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void Timer::invalidate()
{
    if (!m_source)
        return;
    VD_ASSERT_MAIN_THREAD();
    GSource* source = m_source;
    m_source = nullptr;
    // Destroying the source drops its reference to this timer; the caller's reference keeps it.
    g_source_destroy(source);
    g_source_unref(source);
}

} // namespace dispatch
