// The application's launch through the real analytics clients: with collection on, the page sender
// is enabled and the event client is made once with the application's token, identified, and
// gets the launch events and people records in order (counts as integers), archived at
// termination; with collection off no client is made, the page sender is disabled and no file is
// written.

#include "shell/AnalyticsClients.h"

#include "analytics/Mixpanel.h"
#include "analytics/NRGoogleAnalytics.h"
#include "app/NRApplication.h"

#include "preview/PreviewTestSupport.h"

#include "platform/webkit/FakeWebEngine.h"

#include <gtest/gtest.h>

namespace {

using previewtest::ScratchFolder;
using foundation::Json;
namespace fs = std::filesystem;

struct Launch {
    ScratchFolder scratch;
    foundation::UserDefaults defaults { scratch / "defaults.json" };
    fs::path archiveFolder = scratch / "usage";
    std::shared_ptr<analytics::NRGoogleAnalytics> pageSender;
    std::vector<std::string> tokens;
    std::shared_ptr<analytics::Mixpanel> client;
    std::shared_ptr<shell::AnalyticsClients> clients;
    std::unique_ptr<app::NRApplication> application;

    explicit Launch(bool collectionDisabled)
    {
        defaults.setBool("NRDataCollectionDisabled", collectionDisabled);
        analytics::NRGoogleAnalytics::Environment environment;
        environment.defaults = &defaults;
        environment.now = [] { return 1700000000.0; };
        environment.schedule = [](dispatch::Seconds, std::function<void()>) {};
        environment.makeEngine = [] { return std::make_unique<webkit::FakeWebEngine>(); };
        environment.applicationIsActive = [] { return true; };
        pageSender = std::make_shared<analytics::NRGoogleAnalytics>(environment);
        clients = std::make_shared<shell::AnalyticsClients>(pageSender, [this](const std::string& token) {
            tokens.push_back(token);
            analytics::MixpanelOptions options;
            options.archiveFolder = archiveFolder;
            options.applicationName = "Vorlen Davuve";
            options.applicationVersion = "1";
            client = analytics::Mixpanel::create(token, 60, options);
            return client;
        });
        app::ApplicationServices services;
        services.analytics = clients;
        services.defaults = &defaults;
        services.downloadIdProgram = [] { return std::string(); };
        application = std::make_unique<app::NRApplication>(std::move(services));
        application->setUpDefaults();
        application->setUpMetrics();
    }
    ~Launch() { application.reset(); }
};

std::vector<std::string> eventNames(const Json& events)
{
    std::vector<std::string> names;
    for (const Json& event : events)
        names.push_back(event.value("event", ""));
    return names;
}

TEST(AnalyticsClients, ALaunchReachesTheEventClientInOrderAndIsArchivedAtTermination)
{
    Launch launch(false);
    EXPECT_TRUE(launch.pageSender->enabled());
    ASSERT_EQ(launch.tokens, (std::vector<std::string> { app::NRApplication::kMixpanelToken }));
    ASSERT_TRUE(launch.client);
    EXPECT_EQ(launch.clients->usageClient(), launch.client);
    // A second request keeps the one client.
    launch.clients->createUsageClient("another");
    EXPECT_EQ(launch.tokens.size(), 1u);

    Json events = launch.client->eventsQueueSnapshot();
    EXPECT_EQ(eventNames(events), (std::vector<std::string> { "app.launch.first", "app.launch" }));
    // Without a download id the client's own default id is the user's.
    EXPECT_EQ(launch.client->distinctId(), launch.client->defaultDistinctId());
    for (const Json& event : events)
        EXPECT_EQ(event["properties"]["distinct_id"], launch.client->distinctId());

    Json people = launch.client->peopleQueueSnapshot();
    bool launched = false, counted = false;
    for (const Json& record : people) {
        if (record.contains("$set") && record["$set"].value("Launched", false))
            launched = true;
        if (record.contains("$add") && record["$add"].contains("Launches")) {
            counted = true;
            EXPECT_TRUE(record["$add"]["Launches"].is_number_integer());
            EXPECT_EQ(record["$add"]["Launches"], 1);
        }
    }
    EXPECT_TRUE(launched);
    EXPECT_TRUE(counted);

    launch.application->applicationWillTerminate();
    EXPECT_TRUE(fs::exists(launch.client->eventsFilePath()));
}

TEST(AnalyticsClients, WithCollectionOffNoClientIsMadeAndNothingIsWritten)
{
    Launch launch(true);
    EXPECT_TRUE(launch.tokens.empty());
    EXPECT_FALSE(launch.clients->usageClient());
    EXPECT_FALSE(launch.pageSender->enabled());
    // The application's later reports go nowhere and make nothing.
    launch.application->track("app.document.save", Json::object());
    launch.clients->peopleIncrement("Launches", 1);
    launch.application->applicationWillTerminate();
    EXPECT_FALSE(fs::exists(launch.archiveFolder));
}

} // namespace
