// The page-based sender on a scripted web engine: the commands it evaluates in the page, its queue
// before the page has loaded, retries of a failed load, and interval events on an injected clock.

#include "analytics/NRGoogleAnalytics.h"
#include "AnalyticsTestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/webkit/FakeWebEngine.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <map>

using analytics::NRGoogleAnalytics;
using analyticstest::TemporaryFolder;
using foundation::Json;

namespace {

// A sender on a fake engine, a fake clock and a hand-run scheduler.
struct Harness {
    TemporaryFolder folder;
    foundation::UserDefaults defaults { folder.path() / "UserDefaults.json" };
    double now = 1700000000.0;
    bool active = true;
    webkit::FakeWebEngine* engine = nullptr;
    std::multimap<double, std::function<void()>> scheduled;
    std::vector<double> delays;
    std::shared_ptr<NRGoogleAnalytics> sender;

    explicit Harness(std::string pageURL = "http://127.0.0.1:9/analytics.html")
    {
        NRGoogleAnalytics::Environment environment;
        environment.defaults = &defaults;
        environment.pageURL = std::move(pageURL);
        environment.now = [this] { return now; };
        environment.schedule = [this](dispatch::Seconds delay, std::function<void()> block) {
            delays.push_back(delay.count());
            scheduled.emplace(now + delay.count(), std::move(block));
        };
        environment.makeEngine = [this] {
            auto made = std::make_unique<webkit::FakeWebEngine>();
            engine = made.get();
            return made;
        };
        environment.applicationIsActive = [this] { return active; };
        sender = std::make_shared<NRGoogleAnalytics>(environment);
    }

    // Moves the clock on and runs what fell due, in time order.
    void advance(double seconds)
    {
        const double until = now + seconds;
        while (!scheduled.empty() && scheduled.begin()->first <= until) {
            auto block = std::move(scheduled.begin()->second);
            now = scheduled.begin()->first;
            scheduled.erase(scheduled.begin());
            block();
        }
        now = until;
    }

    // The arguments of every "ga" call evaluated so far.
    std::vector<Json> calls() const
    {
        std::vector<Json> found;
        if (!engine)
            return found;
        const std::string prefix = "ga.apply(window, ";
        for (const std::string& script : engine->evaluatedScripts()) {
            EXPECT_EQ(script.rfind(prefix, 0), 0u) << script;
            EXPECT_EQ(script.back(), ')');
            found.push_back(Json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1)));
        }
        return found;
    }

    // The "send" hits evaluated or waiting in the queue, each as its event dictionary.
    std::vector<Json> hits() const
    {
        std::vector<Json> found;
        for (const Json& call : calls())
            if (call[0] == "send")
                found.push_back(call[1]);
        for (const Json& command : sender->queuedCommands())
            if (command[1][0] == "send")
                found.push_back(command[1][1]);
        return found;
    }
};

Json eventHit(Json category, Json action, Json label, Json value)
{
    return Json { { "hitType", "event" }, { "eventCategory", category }, { "eventAction", action }, { "eventLabel", label }, { "eventValue", value } };
}

} // namespace

TEST(NRGoogleAnalytics, EventNamesOfTwoOrThreePartsBecomeHitsOthersNone)
{
    struct Case {
        const char* name;
        std::optional<double> value;
        std::optional<Json> hit;
    };
    const Case cases[] = {
        { "app|compile|time", 12.5, eventHit("app", "compile", "time", 12.5) },
        { "app|start", std::nullopt, eventHit("app", "start", nullptr, nullptr) },
        { "app|toolbar.import", std::nullopt, eventHit("app", "toolbar.import", nullptr, nullptr) },
        { "interval.foreground|hour", std::nullopt, eventHit("interval.foreground", "hour", nullptr, nullptr) },
        { "app.launch", std::nullopt, std::nullopt },
        { "a|b|c|d", 1.0, std::nullopt },
        { "", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        Harness harness;
        harness.sender->trackEvent(c.name, c.value);
        auto hits = harness.hits();
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.name;
        if (c.hit) {
            EXPECT_EQ(hits[0], *c.hit) << c.name;
        }
    }
}

TEST(NRGoogleAnalytics, QueuedCommandsRunAfterCreateAndSetOnceThePageHasLoaded)
{
    Harness harness;
    harness.sender->trackEvent("app|start", std::nullopt);
    harness.sender->trackScreenWithName("Welcome");
    // Nothing is loaded before a site id is set.
    EXPECT_EQ(harness.engine, nullptr);
    harness.sender->configureWithSiteId("UA-58203146-7");
    ASSERT_NE(harness.engine, nullptr);
    EXPECT_EQ(harness.engine->loadedURIs(), std::vector<std::string> { "http://127.0.0.1:9/analytics.html" });
    harness.sender->trackEvent("app|compile|time", 3.0);
    EXPECT_FALSE(harness.sender->webViewReady());
    EXPECT_TRUE(harness.engine->evaluatedScripts().empty());

    harness.engine->finishLoad();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(harness.sender->webViewReady());
    EXPECT_TRUE(harness.sender->queuedCommands().empty());
    auto calls = harness.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], Json::array({ "create", "UA-58203146-7", "auto" }));
    EXPECT_EQ(calls[1][0], "set");
    EXPECT_EQ(calls[1][1].size(), 3u);
    EXPECT_TRUE(calls[1][1].contains("appId") && calls[1][1].contains("appName") && calls[1][1].contains("appVersion"));
    EXPECT_EQ(calls[2], Json::array({ "send", eventHit("app", "start", nullptr, nullptr) }));
    EXPECT_EQ(calls[3], Json::array({ "send", "screenview", Json { { "screenName", "Welcome" } } }));
    EXPECT_EQ(calls[4], Json::array({ "send", eventHit("app", "compile", "time", 3.0) }));

    // Ready: a command runs at once, as pretty-printed JSON.
    harness.sender->trackEvent("app|inspector.toggle", std::nullopt);
    ASSERT_EQ(harness.engine->evaluatedScripts().size(), 6u);
    EXPECT_NE(harness.engine->evaluatedScripts().back().find("\n  "), std::string::npos);

    // A reload sends "create" and "set" again once the page has loaded again.
    harness.sender->reload();
    EXPECT_FALSE(harness.sender->webViewReady());
    harness.engine->finishLoad();
    ASSERT_TRUE(testsupport::drainMainQueue());
    calls = harness.calls();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[6][0], "create");
    EXPECT_EQ(calls[7][0], "set");
}

TEST(NRGoogleAnalytics, DisabledSenderQueuesAndRunsNothing)
{
    Harness harness;
    harness.sender->configureWithSiteId("UA-1");
    harness.sender->trackEvent("app|start", std::nullopt);
    harness.sender->setEnabled(false);
    harness.sender->trackEvent("app|toolbar.import", std::nullopt);
    EXPECT_EQ(harness.sender->queuedCommands().size(), 1u);
    // Commands already queued are dropped when the page comes.
    harness.engine->finishLoad();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(harness.engine->evaluatedScripts().empty());
    EXPECT_TRUE(harness.sender->queuedCommands().empty());

    // Disabled from the start (collection switched off), nothing is ever requested.
    TemporaryFolder folder;
    foundation::UserDefaults defaults(folder.path() / "d.json");
    NRGoogleAnalytics::Environment environment;
    environment.defaults = &defaults;
    environment.pageURL = "http://127.0.0.1:9/analytics.html";
    environment.startDisabled = true;
    bool made = false;
    environment.makeEngine = [&] {
        made = true;
        return std::make_unique<webkit::FakeWebEngine>();
    };
    auto sender = std::make_shared<NRGoogleAnalytics>(environment);
    sender->configureWithSiteId("UA-1");
    sender->trackEvent("app|start", std::nullopt);
    EXPECT_FALSE(made);
    EXPECT_TRUE(sender->queuedCommands().empty());
}

TEST(NRGoogleAnalytics, WithoutAPageAddressNothingLoadsAndTheQueueIsCapped)
{
    Harness harness("");
    harness.sender->configureWithSiteId("UA-1");
    for (size_t i = 0; i < NRGoogleAnalytics::kMaximumQueuedCommands + 10; ++i)
        harness.sender->trackEvent("app|compile|time", static_cast<double>(i));
    EXPECT_EQ(harness.engine, nullptr);
    Json queued = harness.sender->queuedCommands();
    ASSERT_EQ(queued.size(), NRGoogleAnalytics::kMaximumQueuedCommands);
    EXPECT_EQ(queued.front()[1][1]["eventValue"], 10.0);
    EXPECT_EQ(queued.back()[1][1]["eventValue"], static_cast<double>(NRGoogleAnalytics::kMaximumQueuedCommands + 9));
}

TEST(NRGoogleAnalytics, AFailedLoadIsRetriedWithGrowingPauses)
{
    Harness harness;
    harness.sender->configureWithSiteId("UA-1");
    harness.sender->trackEvent("app|start", std::nullopt);
    for (int attempt = 0; attempt < 4; ++attempt) {
        harness.engine->failLoad("no network");
        ASSERT_TRUE(testsupport::drainMainQueue());
        harness.advance(harness.delays.back());
    }
    EXPECT_EQ(harness.delays, (std::vector<double> { 5, 10, 20, 40 }));
    EXPECT_EQ(harness.engine->loadedURIs().size(), 5u);

    // A load replaced by a new request ends as stopped: that end is not a failure to retry.
    harness.sender->reload();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(harness.delays.size(), 4u);

    // The new load reports its start before its end, as an engine does after a replaced load.
    harness.engine->startLoad();
    harness.engine->finishLoad();
    ASSERT_TRUE(testsupport::drainMainQueue());
    auto calls = harness.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2][1]["eventAction"], "start");
    // After a success the pauses start small again.
    harness.sender->reload();
    harness.engine->failLoad("no network");
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(harness.delays.back(), 5);
}

TEST(NRGoogleAnalytics, IntervalEventsAreSentOncePerIntervalAndCheckedAgain)
{
    struct Step {
        double advance;
        bool active;
        size_t dailyHits;
        size_t hourHits;
    };
    // Daily: 86400 s, checked every 3600 s. Foreground hour: 3600 s, checked every 600 s while
    // the application is active.
    const Step steps[] = {
        { 0, false, 1, 0 },       // never sent: daily at once; the hour waits for the foreground
        { 600, true, 1, 1 },      // the first check in the foreground sends it
        { 3600, true, 1, 1 },     // exactly an hour later is not more than an hour
        { 600, true, 1, 2 },
        { 82800, false, 1, 2 },   // 86400 s after the first daily: not yet more
        { 3600, false, 2, 2 },
        { 3600, true, 2, 3 },
    };
    Harness harness("");
    const double start = harness.now;
    harness.active = steps[0].active;
    harness.sender->trackEvent("interval|daily", 86400, 3600);
    harness.sender->trackEvent("interval.foreground|hour", 3600, 600, [&] { return harness.sender->currentApplicationIsActive(); });
    auto count = [&](const char* category) {
        size_t n = 0;
        for (const Json& hit : harness.hits())
            n += hit["eventCategory"] == category;
        return n;
    };
    for (const Step& step : steps) {
        harness.active = step.active;
        harness.advance(step.advance);
        EXPECT_EQ(count("interval"), step.dailyHits) << "at +" << harness.now - start;
        EXPECT_EQ(count("interval.foreground"), step.hourHits) << "at +" << harness.now - start;
    }
    EXPECT_EQ(harness.defaults.doubleForKey("NRGoogleAnalytics|interval|daily"), start + 86400 + 3600);
    // Each check schedules the next: the chain never ends.
    EXPECT_EQ(harness.scheduled.size(), 2u);
}

TEST(NRGoogleAnalytics, IntervalTimesAreStoredEvenWhileDisabledAndReadBack)
{
    Harness harness("");
    harness.defaults.setDouble("NRGoogleAnalytics|interval|weekly", harness.now - 1000);
    harness.sender->trackEvent("interval|weekly", 604800, 86400);
    EXPECT_TRUE(harness.hits().empty());

    harness.sender->setEnabled(false);
    harness.sender->trackEvent("interval|monthly", 18144000, 604800);
    EXPECT_TRUE(harness.hits().empty());
    EXPECT_EQ(harness.defaults.doubleForKey("NRGoogleAnalytics|interval|monthly"), harness.now);
}

TEST(NRGoogleAnalytics, SharedInstanceIsOneSender)
{
    EXPECT_EQ(NRGoogleAnalytics::sharedInstance(), NRGoogleAnalytics::sharedInstance());
    EXPECT_NE(NRGoogleAnalytics::sharedInstance(), nullptr);
}

TEST(NRGoogleAnalytics, ReportsFromAnotherThreadArriveOnTheMainThread)
{
    Harness harness("");
    std::thread([&] { harness.sender->trackEvent("app|compile|time", 7.0); }).join();
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_EQ(harness.hits().size(), 1u);
    EXPECT_EQ(harness.hits()[0]["eventValue"], 7.0);
}
