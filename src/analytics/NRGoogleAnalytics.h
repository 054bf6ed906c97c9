#pragma once
// The site-analytics client. Events are named "category|action" or "category|action|label", with
// an optional number as value; any other name is dropped. The page that sends them comes with the
// analytics page client; until then the client keeps the events it would send, newest last.

#include "engine/EventTracker.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace analytics {

class NRGoogleAnalytics final : public engine::EventTracker {
public:
    struct Event {
        std::string category;
        std::string action;
        std::optional<std::string> label;
        std::optional<double> value;
    };

    // Kept events beyond this many are dropped oldest first, so a long session cannot grow the
    // list without end (every compile reports its time).
    static constexpr size_t kMaximumPendingEvents = 1000;

    static std::shared_ptr<NRGoogleAnalytics> sharedInstance();

    void trackEvent(const std::string& name, std::optional<double> value) override;
    // Disabled, the client sends (and keeps) nothing.
    void setEnabled(bool enabled);
    bool isEnabled() const;

    std::vector<Event> pendingEvents() const;

private:
    mutable std::mutex m_mutex;
    bool m_enabled = true;
    std::deque<Event> m_pending;
};

} // namespace analytics
