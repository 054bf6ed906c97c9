// The event client without a network: event records and their properties, the queue caps, the
// identity, people records, and the shared client.

#include "analytics/Mixpanel.h"
#include "AnalyticsTestSupport.h"

#include <gtest/gtest.h>

using namespace analytics;
using namespace analyticstest;

namespace {
// Builds a client with a fixed clock and no server address, so timestamps can be predicted and the
// queues keep what the test puts in them. The default time has a fraction to show how event times
// are rounded.
std::shared_ptr<Mixpanel> makeClient(const TemporaryFolder& folder, double now = 1700000000.4)
{
    MixpanelOptions options = testOptions(folder.path());
    // The clock is captured by value because the client goes on calling it after this function has
    // returned.
    options.now = [now] { return now; };
    return Mixpanel::create(kToken, 60, options);
}
} // namespace

// Follows single keys through the layers: automatic properties first, then super properties, then
// those passed to `track`. "token" takes a different value at each layer, so the value found in a
// record shows which layer won.
TEST(MixpanelClient, EventRecordsLayerTheirPropertiesInOrder)
{
    TemporaryFolder folder;
    auto client = makeClient(folder);
    client->identify("user-1");
    client->registerSuperProperties(Json { { "$os", "Overridden" }, { "App Version", "1.0" }, { "token", "from super" } });
    client->track("app.launch");
    client->track("", Json { { "token", "mine" }, { "time", 5 }, { "distinct_id", "someone" }, { "App Version", "2.0" } });
    client->track("app.document.save", Json::array({ "not", "a", "dictionary" }));

    // No `sync` comes before this, so the snapshot itself has to reflect the three `track` calls
    // above.
    Json events = client->eventsQueueSnapshot();
    ASSERT_EQ(events.size(), 3u);
    const Json& launch = events[0];
    EXPECT_EQ(launch.size(), 2u);
    EXPECT_EQ(launch["event"], "app.launch");
    const Json& properties = launch["properties"];
    // The clock stands at 1700000000.4; events carry whole seconds, so the fraction is dropped.
    EXPECT_EQ(properties["time"], 1700000000);
    EXPECT_TRUE(properties["time"].is_number_integer());
    EXPECT_EQ(properties["distinct_id"], "user-1");
    // The tag is absent, not null or empty, until `setNameTag` is called at the end of the test.
    EXPECT_FALSE(properties.contains("mp_name_tag"));
    EXPECT_EQ(properties["mp_lib"], "linux");
    EXPECT_EQ(properties["$lib_version"], "2.3.6");
    EXPECT_EQ(properties["$app_version"], "42");
    EXPECT_TRUE(properties["$screen_width"].is_number_integer());
    EXPECT_TRUE(properties.contains("$model"));
    EXPECT_TRUE(properties.contains("$os_version"));
    // Super properties replace automatic ones, and the client's own "token".
    EXPECT_EQ(properties["$os"], "Overridden");
    EXPECT_EQ(properties["token"], "from super");
    EXPECT_EQ(properties["App Version"], "1.0");

    // An empty name is "mp_event"; the caller's properties win over everything.
    EXPECT_EQ(events[1]["event"], "mp_event");
    EXPECT_EQ(events[1]["properties"]["token"], "mine");
    EXPECT_EQ(events[1]["properties"]["time"], 5);
    EXPECT_EQ(events[1]["properties"]["distinct_id"], "someone");
    EXPECT_EQ(events[1]["properties"]["App Version"], "2.0");
    // Properties that are not a dictionary count as none.
    EXPECT_EQ(events[2]["properties"]["token"], "from super");

    client->setNameTag("Ada");
    client->track("tagged");
    // A snapshot does not drain the queue: the three earlier events are still there, which puts
    // this one at index 3.
    EXPECT_EQ(client->eventsQueueSnapshot()[3]["properties"]["mp_name_tag"], "Ada");
}

// Overfills both queues by a few records; the numbers they carry show that the oldest are dropped,
// not the newest.
TEST(MixpanelClient, QueuesKeepTheNewest500)
{
    TemporaryFolder folder;
    auto client = makeClient(folder);
    for (int i = 0; i < 503; ++i)
        client->track("e", Json { { "i", i } });
    for (int i = 0; i < 501; ++i)
        client->people().set("n", i);
    Json events = client->eventsQueueSnapshot();
    ASSERT_EQ(events.size(), 500u);
    // Events 0 to 502 were tracked; with room for 500, the events 0, 1 and 2 are gone and 3 is at
    // the front.
    EXPECT_EQ(events.front()["properties"]["i"], 3);
    EXPECT_EQ(events.back()["properties"]["i"], 502);

    // 501 records before `identify` leave 500 waiting, the first gone; identify moves them all.
    EXPECT_EQ(client->peopleQueueSnapshot().size(), 0u);
    client->identify("user-2");
    Json people = client->peopleQueueSnapshot();
    ASSERT_EQ(people.size(), 500u);
    // The values 0 to 500 make 501 records, one too many, so the record with 0 was dropped while
    // waiting.
    EXPECT_EQ(people.front()["$set"]["n"], 1);
    EXPECT_EQ(people.front()["$distinct_id"], "user-2");
}

// A people record takes its time when it is made but its user id when `identify` supplies one. The
// clock is moved between the two steps to tell them apart.
TEST(MixpanelClient, PeopleRecordsWaitForTheUserIdAndKeepTheirTime)
{
    TemporaryFolder folder;
    double now = 1700000000.0004;
    MixpanelOptions options = testOptions(folder.path());
    // Captured by reference, unlike in `makeClient`, so that the assignment to `now` below moves
    // the client's clock.
    options.now = [&now] { return now; };
    auto client = Mixpanel::create(kToken, 60, options);

    client->people().set(Json { { "User Agent", "agent" }, { "$mac_version", "mine" } });
    client->people().increment("Launches", 1);
    // An empty name here and a null value in the next call make no record, which is why three
    // records are expected at the end, not five.
    client->people().increment("", 1);
    client->people().set("Launched", nullptr);
    // Lets the work queued so far finish under the old clock; without it a record might be stamped
    // with the later time.
    client->sync([] {});
    now = 1700000100.0;
    // An empty id is ignored: the waiting records end up with "user-3", not with an empty id.
    client->identify("");
    client->identify("user-3");
    client->people().setOnce(Json { { "First Launch", dateValue(1700000000.0) } });

    Json people = client->peopleQueueSnapshot();
    ASSERT_EQ(people.size(), 3u);
    const Json& set = people[0];
    EXPECT_EQ(set["$token"], kToken);
    // People times are whole milliseconds, unlike the seconds of events: 1700000000.0004 s is
    // 1700000000000.4 ms, and the fraction is dropped.
    EXPECT_EQ(set["$time"], 1700000000000);
    EXPECT_EQ(set["$distinct_id"], "user-3");
    EXPECT_EQ(set["$set"]["User Agent"], "agent");
    EXPECT_EQ(set["$set"]["$mac_version"], "mine");
    EXPECT_EQ(set["$set"]["$mac_app_version"], "42");
    EXPECT_TRUE(set["$set"].contains("$mac_device_model"));
    // "$add" carries only what it was given.
    EXPECT_EQ(people[1], Json({ { "$token", kToken }, { "$time", 1700000000000 }, { "$add", { { "Launches", 1 } } }, { "$distinct_id", "user-3" } }));
    // Made after the clock moved by 100 seconds, so its time is 100000 ms later than that of the
    // first two.
    EXPECT_EQ(people[2]["$time"], 1700000100000);
    EXPECT_EQ(dateSeconds(people[2]["$set_once"]["First Launch"]), 1700000000.0);
    EXPECT_EQ(client->distinctId(), "user-3");
}

TEST(MixpanelClient, SuperPropertyOperations)
{
    TemporaryFolder folder;
    auto client = makeClient(folder);
    client->registerSuperProperties(Json { { "a", 1 }, { "b", "unset" } });
    client->registerSuperPropertiesOnce(Json { { "a", 2 }, { "c", 3 } });
    // With a default given, a property that still equals it counts as unset: "b" holds "unset" and
    // becomes "set", while "a" holds 1 and stays. Without a default, as in the call above, an
    // existing "a" is simply kept.
    client->registerSuperPropertiesOnce(Json { { "b", "set" }, { "a", 4 } }, "unset");
    client->unregisterSuperProperty("c");
    client->sync([] {});
    EXPECT_EQ(client->currentSuperProperties(), Json({ { "a", 1 }, { "b", "set" } }));
    client->clearSuperProperties();
    client->sync([] {});
    EXPECT_EQ(client->currentSuperProperties(), Json::object());
}

TEST(MixpanelClient, AliasAndReset)
{
    TemporaryFolder folder;
    auto client = makeClient(folder);
    // An empty alias adds no event, so the queue holds just the one from the next call.
    client->createAlias("", "x");
    client->createAlias("alias", "original");
    client->identify("someone");
    client->registerSuperProperties(Json { { "k", "v" } });
    client->people().set("n", 1);
    Json events = client->eventsQueueSnapshot();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "$create_alias");
    // The alias event carries the id passed to `createAlias`, not the client's current one.
    EXPECT_EQ(events[0]["properties"]["distinct_id"], "original");
    EXPECT_EQ(events[0]["properties"]["alias"], "alias");

    // The calls above left an id, a super property, an event and a people record, so each check
    // below has something to see cleared.
    client->reset();
    client->sync([] {});
    EXPECT_EQ(client->distinctId(), client->defaultDistinctId());
    EXPECT_EQ(client->currentSuperProperties(), Json::object());
    EXPECT_TRUE(client->eventsQueueSnapshot().empty());
    EXPECT_TRUE(client->peopleQueueSnapshot().empty());
    EXPECT_FALSE(client->people().distinctId());
    // All three files are written by the reset.
    for (const char* role : { "events", "people", "properties" })
        EXPECT_TRUE(std::filesystem::exists(client->filePathForData(role))) << role;
}

TEST(MixpanelClient, SharedClientIsMadeOnceWithTheFirstToken)
{
    TemporaryFolder folder;
    // The shared client takes no options, so its folders come from the environment. Both variables
    // must be set before the first call that makes it, or the test would write to the user's own
    // folders.
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    // Holds only if nothing earlier in this process has made the shared client.
    EXPECT_EQ(Mixpanel::sharedInstance(), nullptr);
    auto first = Mixpanel::sharedInstanceWithToken("first-token");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Mixpanel::sharedInstanceWithToken("second-token"), first);
    EXPECT_EQ(Mixpanel::sharedInstance(), first);
    EXPECT_EQ(first->apiToken(), "first-token");
    EXPECT_EQ(first->flushInterval(), 60u);
    EXPECT_NE(first->description().find("first-token"), std::string::npos);
}

TEST(MixpanelClient, EachPeopleActionMakesItsRecord)
{
    TemporaryFolder folder;
    auto client = makeClient(folder);
    // Identifying first sends the records straight to the queue instead of leaving them to wait
    // for an id.
    client->identify("user-4");
    MixpanelPeople& people = client->people();
    people.increment(Json { { "Saves", 1 }, { "Imports", 2 } });
    people.append(Json { { "list", "x" } });
    people.unionValues(Json { { "tags", Json::array({ "a" }) } });
    // A null amount makes no record: eight actions are called and seven records expected.
    people.trackCharge(nullptr);
    people.trackCharge(9.5, Json { { "item", "pro" } });
    people.clearCharges();
    people.deleteUser();
    people.addPushDeviceToken(std::string("\x01\xab\xff", 3));

    Json records = client->peopleQueueSnapshot();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0]["$add"], Json({ { "Saves", 1 }, { "Imports", 2 } }));
    EXPECT_EQ(records[1]["$append"], Json({ { "list", "x" } }));
    EXPECT_EQ(records[2]["$union"], Json({ { "tags", { "a" } } }));
    // A charge is one entry appended to "$transactions", with the caller's properties beside the
    // amount and the time.
    const Json& charge = records[3]["$append"]["$transactions"];
    EXPECT_EQ(charge["$amount"], 9.5);
    EXPECT_EQ(charge["item"], "pro");
    EXPECT_TRUE(dateSeconds(charge["$time"]).has_value());
    // Clearing charges is an ordinary "$set" of an empty list, so it also carries the automatic
    // properties that the next line looks for.
    EXPECT_EQ(records[4]["$set"]["$transactions"], Json::array());
    EXPECT_TRUE(records[4]["$set"].contains("$mac_version"));
    EXPECT_EQ(records[5]["$delete"], Json::object());
    // The token's bytes become lower-case hex, two digits each, so the leading zero of 0x01 is
    // kept.
    EXPECT_EQ(records[6]["$union"]["$ios_devices"], Json::array({ "01abff" }));
    for (const Json& record : records) {
        EXPECT_EQ(record["$distinct_id"], "user-4");
        EXPECT_EQ(record["$token"], kToken);
    }
    EXPECT_NE(people.description().find(kToken), std::string::npos);
}
