#include "analytics/NRGoogleAnalytics.h"

namespace analytics {

namespace {
std::vector<std::string> splitAtBars(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = name.find('|', start);
        parts.push_back(name.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}
}

std::shared_ptr<NRGoogleAnalytics> NRGoogleAnalytics::sharedInstance()
{
    static const std::shared_ptr<NRGoogleAnalytics> instance = std::make_shared<NRGoogleAnalytics>();
    return instance;
}

void NRGoogleAnalytics::trackEvent(const std::string& name, std::optional<double> value)
{
    std::vector<std::string> parts = splitAtBars(name);
    if (parts.size() != 2 && parts.size() != 3)
        return;
    Event event { parts[0], parts[1], std::nullopt, value };
    if (parts.size() == 3)
        event.label = parts[2];

    std::lock_guard lock(m_mutex);
    if (!m_enabled)
        return;
    m_pending.push_back(std::move(event));
    while (m_pending.size() > kMaximumPendingEvents)
        m_pending.pop_front();
}

void NRGoogleAnalytics::setEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_enabled = enabled;
}

bool NRGoogleAnalytics::isEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

std::vector<NRGoogleAnalytics::Event> NRGoogleAnalytics::pendingEvents() const
{
    std::lock_guard lock(m_mutex);
    return { m_pending.begin(), m_pending.end() };
}

} // namespace analytics
