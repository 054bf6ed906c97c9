#pragma once
// Where the transpiler reports its compile times: the site-analytics client of the analytics
// library, installed at start-up. The analytics library depends on this one, not the other way.

#include <memory>
#include <optional>
#include <string>

namespace engine {

class EventTracker {
public:
    virtual ~EventTracker() = default;
    // Fire-and-forget: an event name such as "app|compile|time" and an optional value.
    virtual void trackEvent(const std::string& name, std::optional<double> value) = 0;
};

// The tracker in use; none until the application installs one (events are then dropped).
EventTracker* eventTracker();
void setEventTracker(std::shared_ptr<EventTracker> tracker);

} // namespace engine
