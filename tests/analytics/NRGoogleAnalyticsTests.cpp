#include "analytics/NRGoogleAnalytics.h"

#include <gtest/gtest.h>

using analytics::NRGoogleAnalytics;

TEST(NRGoogleAnalytics, EventNamesOfTwoOrThreePartsAreKeptOthersDropped)
{
    struct Case {
        const char* name;
        bool kept;
        const char* category;
        const char* action;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        { "app|compile|time", true, "app", "compile", "time" },
        { "app|toolbar.import", true, "app", "toolbar.import", std::nullopt },
        { "app.document.save", false, "", "", std::nullopt },
        { "a|b|c|d", false, "", "", std::nullopt },
        { "", false, "", "", std::nullopt },
    };
    for (const Case& c : cases) {
        NRGoogleAnalytics client;
        client.trackEvent(c.name, 12.5);
        auto events = client.pendingEvents();
        ASSERT_EQ(events.size(), c.kept ? 1u : 0u) << c.name;
        if (!c.kept)
            continue;
        EXPECT_EQ(events[0].category, c.category) << c.name;
        EXPECT_EQ(events[0].action, c.action) << c.name;
        EXPECT_EQ(events[0].label, c.label) << c.name;
        EXPECT_EQ(events[0].value, 12.5) << c.name;
    }
}

TEST(NRGoogleAnalytics, DisabledClientKeepsNothingAndTheListIsBounded)
{
    NRGoogleAnalytics client;
    client.setEnabled(false);
    client.trackEvent("app|toolbar.fullscreen", std::nullopt);
    EXPECT_TRUE(client.pendingEvents().empty());

    client.setEnabled(true);
    for (size_t i = 0; i < NRGoogleAnalytics::kMaximumPendingEvents + 5; ++i)
        client.trackEvent("app|compile|time", static_cast<double>(i));
    auto events = client.pendingEvents();
    ASSERT_EQ(events.size(), NRGoogleAnalytics::kMaximumPendingEvents);
    EXPECT_EQ(events.front().value, 5.0);
    EXPECT_EQ(events.back().value, static_cast<double>(NRGoogleAnalytics::kMaximumPendingEvents + 4));
}

TEST(NRGoogleAnalytics, SharedInstanceIsOneClient)
{
    EXPECT_EQ(NRGoogleAnalytics::sharedInstance(), NRGoogleAnalytics::sharedInstance());
    EXPECT_NE(NRGoogleAnalytics::sharedInstance(), nullptr);
}
