#pragma once
// The application's analytics seam filled by the two clients of the analytics library: the page
// sender (site analytics, interval events) and the event client (identity, people records, super
// properties). The event client exists only once `createUsageClient` has made it and data
// collection is on; until then, and when it is off, its calls do nothing.

#include "app/ApplicationAnalytics.h"

#include <memory>

namespace analytics {
class Mixpanel;
class NRGoogleAnalytics;
}

namespace shell {

class AnalyticsClients final : public app::ApplicationAnalytics {
public:
    // `pageSender`: the shared sender unless given; `makeUsageClient` makes the event client for a
    // token (null while collection is off), the shared one unless given.
    explicit AnalyticsClients(std::shared_ptr<analytics::NRGoogleAnalytics> pageSender = nullptr,
                              std::function<std::shared_ptr<analytics::Mixpanel>(const std::string& token)> makeUsageClient = {});

    void setSiteAnalyticsEnabled(bool enabled) override;
    void configureWithSiteId(const std::string& siteId) override;
    void trackIntervalEvent(const std::string& event, double interval, double checkInterval, std::function<bool()> condition) override;
    void trackEvent(const std::string& event, std::optional<double> value) override;
    bool currentApplicationIsActive() const override;

    void createUsageClient(const std::string& token) override;
    std::string distinctId() const override;
    std::string defaultDistinctId() const override;
    void identify(const std::string& distinctId) override;
    void registerSuperProperties(const foundation::Json& properties) override;
    void track(const std::string& event, const foundation::Json& properties) override;
    void peopleSet(const foundation::Json& properties) override;
    void peopleSetOnce(const foundation::Json& properties) override;
    void peopleIncrement(const std::string& property, double by) override;
    void applicationDidBecomeActive() override;
    void applicationWillResignActive() override;
    void applicationWillTerminate() override;

    const std::shared_ptr<analytics::Mixpanel>& usageClient() const { return m_usageClient; }

private:
    std::shared_ptr<analytics::NRGoogleAnalytics> m_pageSender;
    std::function<std::shared_ptr<analytics::Mixpanel>(const std::string& token)> m_makeUsageClient;
    std::shared_ptr<analytics::Mixpanel> m_usageClient;
};

} // namespace shell
