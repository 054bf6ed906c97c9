// Sending to an event service on 127.0.0.1 (tests/analytics/event_sink.py), which decodes every
// batch as the service does: parse_qs, base64, JSON.

#include "analytics/Mixpanel.h"
#include "AnalyticsTestSupport.h"
#include "support/Waiting.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace analytics;
using namespace analyticstest;

namespace {
std::vector<int> indicesOf(const std::vector<Json>& requests, const char* path)
{
    std::vector<int> indices;
    for (const Json& request : requests) {
        if (request["path"] != path || !request["batch"].is_array())
            continue;
        for (const Json& record : request["batch"])
            indices.push_back(record["properties"].value("i", -1));
    }
    return indices;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> values;
    for (int i = from; i < to; ++i)
        values.push_back(i);
    return values;
}

class DeliveryTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::filesystem::path log = folder.path() / "sink.log";
};
} // namespace

TEST_F(DeliveryTest, EventsGoOutInBatchesOfFiftyThatTheServiceDecodes)
{
    EventSink sink(log);
    auto client = Mixpanel::create(kToken, 60, testOptions(folder.path() / "data", sink.url()));
    client->identify("user-1");
    client->people().increment("Launches", 1);
    for (int i = 0; i < 120; ++i) {
        // Names of varied length, so that some batches' JSON lengths leave base64 padding.
        client->track("app.event" + std::string(static_cast<size_t>(i % 3), 'x'),
                      Json { { "i", i }, { "when", dateValue(1700000000.5) }, { "ratio", i == 7 ? std::nan("") : 0.5 } });
    }
    client->flush();
    ASSERT_TRUE(waitFor([&] { return sink.requests().size() == 4; }));
    client->sync([] {});

    const auto requests = sink.requests();
    ASSERT_EQ(requests.size(), 4u);
    const size_t sizes[] = { 50, 50, 20 };
    bool sawPadding = false;
    for (size_t n = 0; n < 3; ++n) {
        const Json& request = requests[n];
        EXPECT_EQ(request["path"], "/track/");
        ASSERT_TRUE(request["batch"].is_array()) << request.dump();
        EXPECT_EQ(request["batch"].size(), sizes[n]);
        EXPECT_EQ(request["ip"], "1");
        EXPECT_FALSE(request["bareEquals"].get<bool>()) << request["body"];
        EXPECT_NE(request["acceptEncoding"].get<std::string>().find("gzip"), std::string::npos);
        sawPadding = sawPadding || request["body"].get<std::string>().find("%3D") != std::string::npos;
    }
    EXPECT_TRUE(sawPadding) << "no batch needed base64 padding: the escape of \"=\" went untested";
    EXPECT_EQ(indicesOf(requests, "/track/"), range(0, 120));
    const Json& first = requests[0]["batch"][0]["properties"];
    EXPECT_EQ(first["when"], "2023-11-14T22:13:20.500Z");
    EXPECT_EQ(first["distinct_id"], "user-1");
    EXPECT_EQ(first["token"], kToken);
    // A number that is not finite costs only itself.
    EXPECT_TRUE(requests[0]["batch"][7]["properties"]["ratio"].is_null());
    EXPECT_EQ(requests[0]["batch"][7]["properties"]["i"], 7);

    EXPECT_EQ(requests[3]["path"], "/engage/");
    EXPECT_EQ(requests[3]["batch"], Json::parse(R"([{"$token": ")" + std::string(kToken) +
                                                R"(", "$time": )" + requests[3]["batch"][0]["$time"].dump() +
                                                R"(, "$add": {"Launches": 1}, "$distinct_id": "user-1"}])"));
    EXPECT_TRUE(client->eventsQueueSnapshot().empty());
    EXPECT_TRUE(client->peopleQueueSnapshot().empty());

    // An empty queue sends nothing.
    client->flush();
    client->sync([] {});
    EXPECT_EQ(sink.requests().size(), 4u);
}

TEST_F(DeliveryTest, WithTheServiceDownNothingIsLostAndAllArrivesInOrderOnceItIsBack)
{
    int port = 0;
    {
        EventSink probe(folder.path() / "probe.log");
        port = probe.port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    auto client = Mixpanel::create(kToken, 60, testOptions(folder.path() / "data", url));
    for (int i = 0; i < 70; ++i)
        client->track("e", Json { { "i", i } });
    client->flush();
    client->sync([] {});
    EXPECT_EQ(client->eventsQueueSnapshot().size(), 70u);

    // Quit while the service is down; the next run sends what the last one kept.
    for (int i = 70; i < 80; ++i)
        client->track("e", Json { { "i", i } });
    client->applicationWillTerminate();
    client.reset();
    auto restarted = Mixpanel::create(kToken, 60, testOptions(folder.path() / "data", url));
    EXPECT_EQ(restarted->eventsQueueSnapshot().size(), 80u);
    restarted->flush();
    restarted->sync([] {});
    EXPECT_EQ(restarted->eventsQueueSnapshot().size(), 80u);

    EventSink sink(log, port);
    for (int i = 80; i < 85; ++i)
        restarted->track("e", Json { { "i", i } });
    restarted->flush();
    ASSERT_TRUE(waitFor([&] { return indicesOf(sink.requests(), "/track/").size() >= 85; }));
    restarted->sync([] {});
    EXPECT_EQ(indicesOf(sink.requests(), "/track/"), range(0, 85));
    EXPECT_TRUE(restarted->eventsQueueSnapshot().empty());
}

TEST_F(DeliveryTest, ABatchThatGetsNoAnswerStaysQueuedWithEverythingAfterIt)
{
    // The first request is answered, every later one loses its connection.
    EventSink sink(log, 0, 1);
    auto client = Mixpanel::create(kToken, 60, testOptions(folder.path() / "data", sink.url()));
    client->identify("user-1");
    for (int i = 0; i < 120; ++i)
        client->track("e", Json { { "i", i } });
    client->people().set("n", 1);
    client->flush();
    client->sync([] {});

    Json events = client->eventsQueueSnapshot();
    ASSERT_EQ(events.size(), 70u);
    EXPECT_EQ(events[0]["properties"]["i"], 50);
    EXPECT_EQ(client->peopleQueueSnapshot().size(), 1u);
    // The events queue stopped at its failed batch; the people queue was still tried.
    auto requests = sink.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1]["path"], "/track/");
    EXPECT_TRUE(requests[1]["dropped"].get<bool>());
    EXPECT_EQ(requests[2]["path"], "/engage/");
    // The delivered batch is gone from the file as well: a crash now would not send it again.
    auto next = Mixpanel::create(kToken, 60, testOptions(folder.path() / "data", sink.url()));
    EXPECT_EQ(next->eventsQueueSnapshot(), events);
}

TEST_F(DeliveryTest, WithoutAServerAddressNothingIsSentAndEventsAreKept)
{
    auto client = Mixpanel::create(kToken, 60, testOptions(folder.path() / "data"));
    for (int i = 0; i < 3; ++i)
        client->track("e", Json { { "i", i } });
    client->flush();
    client->applicationWillTerminate();
    EXPECT_EQ(client->eventsQueueSnapshot().size(), 3u);
    // Kept for when an address is set.
    EventSink sink(log);
    client->setServerURL(sink.url() + "/");
    client->flush();
    ASSERT_TRUE(waitFor([&] { return sink.requests().size() == 1; }));
    EXPECT_EQ(sink.requests()[0]["path"], "/track/");
}

TEST_F(DeliveryTest, ADelegateMayVetoAFlush)
{
    struct Veto : MixpanelDelegate {
        bool allow = false;
        int asked = 0;
        bool mixpanelWillFlush(Mixpanel&) override
        {
            ++asked;
            return allow;
        }
    };
    EventSink sink(log);
    auto client = Mixpanel::create(kToken, 60, testOptions(folder.path() / "data", sink.url()));
    auto veto = std::make_shared<Veto>();
    client->setDelegate(veto);
    client->track("e");
    client->flush();
    client->sync([] {});
    EXPECT_EQ(veto->asked, 1);
    EXPECT_EQ(client->eventsQueueSnapshot().size(), 1u);
    veto->allow = true;
    client->flush();
    ASSERT_TRUE(waitFor([&] { return sink.requests().size() == 1; }));
}

TEST_F(DeliveryTest, TheTimerFlushesOnlyWhileTheApplicationIsActive)
{
    EventSink sink(log);
    auto client = Mixpanel::create(kToken, 1, testOptions(folder.path() / "data", sink.url()));
    client->track("before activation");
    // Before the first activation no timer runs, however many events are queued.
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(1.5)));
    client->sync([] {});
    EXPECT_TRUE(sink.requests().empty());

    client->applicationDidBecomeActive();
    ASSERT_TRUE(waitFor([&] { return sink.requests().size() == 1; }));

    // Resigning flushes at once and stops the timer.
    client->setFlushInterval(3600);
    client->applicationDidBecomeActive();
    client->track("on resign");
    client->applicationWillResignActive();
    ASSERT_TRUE(waitFor([&] { return sink.requests().size() == 2; }));

    // An interval of 0 schedules no timer.
    client->setFlushInterval(0);
    client->applicationDidBecomeActive();
    client->track("never by timer");
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(1.5)));
    client->sync([] {});
    EXPECT_EQ(sink.requests().size(), 2u);
}

TEST_F(DeliveryTest, ATimerThatComesDueBeforeTheMainLoopEndsItSendsNothing)
{
    // The flush timer is ended on the main loop, after the call that stops it. A timer that comes
    // due in between (the main loop busy, or the machine loaded) must not flush any more.
    EventSink sink(log);
    auto client = Mixpanel::create(kToken, 1, testOptions(folder.path() / "data", sink.url()));
    client->setFlushOnBackground(false);
    client->applicationDidBecomeActive();
    client->track("by timer");
    ASSERT_TRUE(waitFor([&] { return sink.requests().size() == 1; }));

    // The timer comes due while the main loop is held up; the resign comes before the loop runs.
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_TRUE(testsupport::waitUntilTheMainLoopHasASourceReady());
    client->track("after the resign");
    client->applicationWillResignActive();
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(0.5)));
    client->sync([] {});
    EXPECT_EQ(sink.requests().size(), 1u);
    EXPECT_EQ(client->eventsQueueSnapshot().size(), 1u);
}
