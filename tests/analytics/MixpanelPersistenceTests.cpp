// The archive files of the event client: what a later run (or a run after a crash) gets back.

#include "analytics/Mixpanel.h"
#include "analytics/MixpanelArchive.h"
#include "AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace analytics;
using namespace analyticstest;

namespace {
// Counts the top-level entries of an archive file, reading it afresh on each call so that a test
// can poll it. A missing file, a text that does not decode and a value that is not an array all
// give 0, so 0 alone does not show that a file was written.
size_t archivedCount(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return 0;
    auto value = deserializeArchive([&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }());
    return value && value->is_array() ? value->size() : 0;
}
} // namespace

TEST(MixpanelPersistence, AQuitKeepsQueuesIdentityAndSuperPropertiesForTheNextRun)
{
    TemporaryFolder folder;
    {
        auto client = Mixpanel::create(kToken, 60, testOptions(folder.path()));
        client->people().set("waiting", 1);
        // The date goes in as a date value, not a plain number, and must come back as one that
        // dateSeconds reads as 1000.
        client->registerSuperProperties(Json { { "App Version", "1.2" }, { "First", dateValue(1000.0) } });
        client->setNameTag("Ada");
        for (int i = 0; i < 3; ++i)
            client->track("e", Json { { "i", i }, { "ratio", 0.5 }, { "flag", true } });
        client->applicationWillTerminate();
    }
    auto client = Mixpanel::create(kToken, 60, testOptions(folder.path()));
    Json events = client->eventsQueueSnapshot();
    // Three events with i = 0, 1, 2 must come back in that order, so both the count and the
    // position are checked.
    ASSERT_EQ(events.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(events[i]["properties"]["i"], i);
    // Types must survive as well as values: 0.5 stays a floating-point number and true does not
    // turn into 1.
    EXPECT_TRUE(events[0]["properties"]["ratio"].is_number_float());
    EXPECT_TRUE(events[0]["properties"]["flag"].is_boolean());
    EXPECT_EQ(client->currentSuperProperties()["App Version"], "1.2");
    EXPECT_EQ(dateSeconds(client->currentSuperProperties()["First"]), 1000.0);
    EXPECT_EQ(client->nameTag(), "Ada");
    // Neither run has called identify so far, so the restored id must still be the default one.
    EXPECT_EQ(client->distinctId(), client->defaultDistinctId());
    // The record made before identify waited in the properties file; it moves on identify.
    client->identify("user-9");
    Json people = client->peopleQueueSnapshot();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0]["$set"]["waiting"], 1);
    // Reading keeps the files: a crash right after a start loses nothing.
    EXPECT_EQ(archivedCount(client->eventsFilePath()), 3u);
}

TEST(MixpanelPersistence, ChangesAreWrittenSoonWhileActiveAndAtOnceInTheBackground)
{
    TemporaryFolder folder;
    bool active = true;
    MixpanelOptions options = testOptions(folder.path());
    // The lambda reads the local flag by reference, so setting it to false further down changes
    // what the client sees without a new client.
    options.applicationIsActive = [&] { return active; };
    options.archiveDelay = dispatch::Seconds(1.0);
    auto client = Mixpanel::create(kToken, 60, options);
    client->track("a");
    client->track("b");
    // The empty block serves as a barrier: the count is read only after the two track calls have
    // been worked off.
    client->sync([] {});
    // Not yet: the write gathers changes for a moment.
    EXPECT_EQ(archivedCount(client->eventsFilePath()), 0u);
    ASSERT_TRUE(waitFor([&] { return archivedCount(client->eventsFilePath()) == 2; }));

    active = false;
    client->track("c");
    client->sync([] {});
    // No polling here: with the delay of one second still in force, the file would hold 2 events
    // at this point instead of 3.
    EXPECT_EQ(archivedCount(client->eventsFilePath()), 3u);
}

TEST(MixpanelPersistence, EventsSurviveAKilledProcess)
{
    TemporaryFolder folder;
    ChildProcess child({ ANALYTICS_EVENT_CHILD, "track", folder.path().string(), kToken, "25" });
    ASSERT_TRUE(child.started());
    // This line reports the calls, not the write, so the file itself is polled before the kill.
    ASSERT_EQ(child.readLine(), "tracked");
    // No client exists in this process yet, so the path is put together by hand and must match the
    // name the client gives its events file.
    const auto file = folder.path() / (std::string(".mp-") + kToken + "-events");
    ASSERT_TRUE(waitFor([&] { return archivedCount(file) == 25; }));
    const int status = child.kill(SIGKILL);
    // SIGKILL cannot be caught, so no exit code could save the queue. Ending by signal also proves
    // that the child had not quit by itself before.
    ASSERT_TRUE(WIFSIGNALED(status));

    auto client = Mixpanel::create(kToken, 60, testOptions(folder.path()));
    Json events = client->eventsQueueSnapshot();
    ASSERT_EQ(events.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(events[i]["properties"]["index"], i);
}

TEST(MixpanelPersistence, ADeliveredBatchIsNotSentAgainAfterACrash)
{
    TemporaryFolder folder;
    EventSink sink(folder.path() / "sink.log");
    auto client = Mixpanel::create(kToken, 60, testOptions(folder.path() / "data", sink.url()));
    for (int i = 0; i < 60; ++i)
        client->track("e", Json { { "i", i } });
    // Archiving comes before the flush so that the file holds all 60 events. It can be empty for
    // the next client only if delivery also updates the file.
    client->applicationWillTerminate();
    client->flush();
    client->sync([] {});
    // Sixty events take two requests, so the events of both batches must be gone from the file.
    EXPECT_EQ(sink.requests().size(), 2u);
    // A run that starts from the files as they are now (no quit after the flush) has nothing to send.
    auto next = Mixpanel::create(kToken, 60, testOptions(folder.path() / "data", sink.url()));
    EXPECT_TRUE(next->eventsQueueSnapshot().empty());
}

TEST(MixpanelPersistence, FilesPerTokenDamagedFilesAndMissingIdentity)
{
    TemporaryFolder folder;
    auto first = Mixpanel::create("token-a", 60, testOptions(folder.path()));
    auto second = Mixpanel::create("token-b", 60, testOptions(folder.path()));
    first->track("a");
    second->track("b");
    second->track("b");
    first->archive();
    first->sync([] {});
    second->applicationWillTerminate();
    EXPECT_EQ(first->eventsFilePath().filename(), ".mp-token-a-events");
    EXPECT_EQ(archivedCount(first->eventsFilePath()), 1u);
    // Both clients share one folder. Counts of 1 and 2 show that neither wrote into the other's
    // file.
    EXPECT_EQ(archivedCount(second->eventsFilePath()), 2u);

    // A damaged events file gives an empty queue and is moved aside; a properties file without
    // "distinctId" gives the machine's id.
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the next client reads it.
        std::ofstream(first->eventsFilePath(), std::ios::trunc) << "damaged";
    }
    writeArchive(first->propertiesFilePath(), Json { { "nameTag", "kept" } });
    auto again = Mixpanel::create("token-a", 60, testOptions(folder.path()));
    EXPECT_TRUE(again->eventsQueueSnapshot().empty());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / ".mp-token-a-events.damaged"));
    EXPECT_EQ(again->distinctId(), again->defaultDistinctId());
    // A missing id must not cost the other properties in the same file.
    EXPECT_EQ(again->nameTag(), "kept");
}
