#pragma once
// Where the document reports its usage events (fire-and-forget). The analytics library gives the
// real one at start-up; without one events are dropped.

#include "platform/foundation/Json.h"

#include <optional>
#include <string>

namespace app {

class DocumentAnalytics {
public:
    virtual ~DocumentAnalytics() = default;
    virtual void track(const std::string& event, const foundation::Json& properties) = 0;
    // Adds to a counter of the user's people record.
    virtual void increment(const std::string& property, double by) = 0;
    // Reports a site-analytics event ("category|action[|label]") with an optional value.
    virtual void trackEvent(const std::string& event, std::optional<double> value) {}
};

} // namespace app
