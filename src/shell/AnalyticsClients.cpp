/*
 * Forwards the application's analytics calls to two clients: site settings and interval or valued
 * events go to the page sender, while identity, properties and people records go to the event
 * client. The page sender is there from construction, but the event client is made on request and
 * may be missing, so each call to it is guarded. Calls made while it is missing are dropped, not
 * queued.
 */
#include "shell/AnalyticsClients.h"

#include "analytics/Mixpanel.h"
#include "analytics/MixpanelPeople.h"
#include "analytics/NRGoogleAnalytics.h"

#include <cstdint>

namespace shell {

// A null sender or an empty factory selects the shared object. The factory is only stored here and
// is first called by createUsageClient.
AnalyticsClients::AnalyticsClients(std::shared_ptr<analytics::NRGoogleAnalytics> pageSender,
                                   std::function<std::shared_ptr<analytics::Mixpanel>(const std::string& token)> makeUsageClient)
    : m_pageSender(pageSender ? std::move(pageSender) : analytics::NRGoogleAnalytics::sharedInstance())
    , m_makeUsageClient(makeUsageClient ? std::move(makeUsageClient)
                                        : [](const std::string& token) { return analytics::Mixpanel::sharedInstanceWithToken(token); })
{
}

void AnalyticsClients::setSiteAnalyticsEnabled(bool enabled) { m_pageSender->setEnabled(enabled); }

void AnalyticsClients::configureWithSiteId(const std::string& siteId) { m_pageSender->configureWithSiteId(siteId); }

void AnalyticsClients::trackIntervalEvent(const std::string& event, double interval, double checkInterval, std::function<bool()> condition)
{
    // Both intervals lose their fraction: 90.7 goes out as 90.
    m_pageSender->trackEvent(event, std::uint64_t(interval), std::uint64_t(checkInterval), std::move(condition));
}

void AnalyticsClients::trackEvent(const std::string& event, std::optional<double> value) { m_pageSender->trackEvent(event, value); }

bool AnalyticsClients::currentApplicationIsActive() const { return m_pageSender->currentApplicationIsActive(); }

void AnalyticsClients::createUsageClient(const std::string& token)
{
    // Once a client exists, later calls change nothing, even with another token. If the factory
    // answered null, the next call tries again.
    if (!m_usageClient)
        m_usageClient = m_makeUsageClient(token);
}

// Empty text stands for a missing client, so a caller must not take it for an identity.
std::string AnalyticsClients::distinctId() const { return m_usageClient ? m_usageClient->distinctId() : std::string(); }

std::string AnalyticsClients::defaultDistinctId() const { return m_usageClient ? m_usageClient->defaultDistinctId() : std::string(); }

void AnalyticsClients::identify(const std::string& distinctId)
{
    // createUsageClient has to come first: an identity given earlier is lost and must be given
    // again.
    if (m_usageClient)
        m_usageClient->identify(distinctId);
}

void AnalyticsClients::registerSuperProperties(const foundation::Json& properties)
{
    if (m_usageClient)
        m_usageClient->registerSuperProperties(properties);
}

void AnalyticsClients::track(const std::string& event, const foundation::Json& properties)
{
    if (m_usageClient)
        m_usageClient->track(event, properties);
}

void AnalyticsClients::peopleSet(const foundation::Json& properties)
{
    if (m_usageClient)
        m_usageClient->people().set(properties);
}

void AnalyticsClients::peopleSetOnce(const foundation::Json& properties)
{
    if (m_usageClient)
        m_usageClient->people().setOnce(properties);
}

void AnalyticsClients::peopleIncrement(const std::string& property, double by)
{
    if (!m_usageClient)
        return;
    // Whole counts go out as integers, as the service adds them.
    bool whole = by == double(std::int64_t(by));
    // 3.0 survives the trip through the integer and is sent as 3; 2.5 becomes 2, which differs, so
    // it is sent as 2.5.
    m_usageClient->people().increment(property, whole ? foundation::Json(std::int64_t(by)) : foundation::Json(by));
}

// This and the two calls below reach the event client alone; the page sender is not told of them.
void AnalyticsClients::applicationDidBecomeActive()
{
    if (m_usageClient)
        m_usageClient->applicationDidBecomeActive();
}

void AnalyticsClients::applicationWillResignActive()
{
    if (m_usageClient)
        m_usageClient->applicationWillResignActive();
}

void AnalyticsClients::applicationWillTerminate()
{
    if (m_usageClient)
        m_usageClient->applicationWillTerminate();
}

} // namespace shell
