#pragma once
// What the application object asks of the two analytics clients: the site-analytics client (events
// split at "|", interval events) and the usage client (identity, people records, super
// properties). Every call is fire-and-forget. Start-up is given the real clients by the program;
// the default answers here drop everything, so an application without analytics sends nothing.

#include "platform/foundation/Json.h"

#include <functional>
#include <optional>
#include <string>

namespace app {

class ApplicationAnalytics {
public:
    virtual ~ApplicationAnalytics() = default;

    // --- Site analytics.
    virtual void setSiteAnalyticsEnabled(bool enabled) {}
    virtual void configureWithSiteId(const std::string& siteId) {}
    // Reports `event` when more than `interval` seconds have passed since it was last reported and
    // `condition` (when given) answers true; checks again every `checkInterval` seconds.
    virtual void trackIntervalEvent(const std::string& event, double interval, double checkInterval, std::function<bool()> condition) {}
    virtual void trackEvent(const std::string& event, std::optional<double> value) {}
    virtual bool currentApplicationIsActive() const { return false; }

    // --- Usage client. Until `createUsageClient` it does nothing.
    virtual void createUsageClient(const std::string& token) {}
    virtual std::string distinctId() const { return {}; }
    virtual std::string defaultDistinctId() const { return {}; }
    virtual void identify(const std::string& distinctId) {}
    virtual void registerSuperProperties(const foundation::Json& properties) {}
    virtual void track(const std::string& event, const foundation::Json& properties) {}
    virtual void peopleSet(const foundation::Json& properties) {}
    virtual void peopleSetOnce(const foundation::Json& properties) {}
    virtual void peopleIncrement(const std::string& property, double by) {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillResignActive() {}
    // Archives what is still queued; returns once it is written (or its bound has passed).
    virtual void applicationWillTerminate() {}
};

} // namespace app
