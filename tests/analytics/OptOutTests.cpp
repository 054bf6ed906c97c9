// The data-collection switch, in a child process that makes the application's analytics calls with
// the standard settings: switched off (in the user defaults or in the information dictionary),
// nothing reaches the event service and no archive file is written.

#include "AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace analyticstest;

namespace {

// The two lines the child prints, in the order it prints them: first the state of the event
// client, then that of the page-based sender.
struct Launch {
    std::string client;
    std::string sender;
};

class OptOut : public ::testing::Test {
protected:
    // Declared first because the paths and the sink below are built from it; members are
    // initialised in this order and destroyed in reverse.
    TemporaryFolder folder;
    std::filesystem::path config = folder.path() / "config";
    std::filesystem::path data = folder.path() / "data";
    std::filesystem::path resources = folder.path() / "Resources";
    EventSink sink { folder.path() / "sink.log" };

    void SetUp() override
    {
        // An output stream does not create missing folders: without these, the settings files
        // would silently not be written.
        std::filesystem::create_directories(config / "Vorlen Davuve");
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(resources);
        writeInfo(Json::object());
    }

    // Replaces the whole file, so keys from an earlier call are gone and an empty object clears
    // every setting.
    void writeDefaults(const Json& defaults) { std::ofstream(config / "Vorlen Davuve" / "UserDefaults.json") << defaults.dump(); }
    // Takes a copy and adds the two names to it, so each test passes only the keys it is about.
    // The executable name returns as the folder of the archive files.
    void writeInfo(Json info)
    {
        info["CFBundleName"] = "Vorlen Davuve";
        info["CFBundleExecutable"] = "vorlen-davuve";
        std::ofstream(resources / "Info.json") << info.dump();
    }

    Launch launch()
    {
        // The environment points the child at the test's own folders, so its settings and archives
        // stay apart from those of the user running the tests.
        ChildProcess child({ ANALYTICS_EVENT_CHILD, "launch", kToken },
                           { "XDG_CONFIG_HOME=" + config.string(), "XDG_DATA_HOME=" + data.string(),
                             "VORLEN_RESOURCE_DIR=" + resources.string() });
        Launch result;
        // If the output ends early, a placeholder text takes the place of the line, and the
        // comparison fails with something readable.
        result.client = child.readLine().value_or("(nothing)");
        result.sender = child.readLine().value_or("(nothing)");
        return result;
    }

    std::vector<std::filesystem::path> archiveFiles() const
    {
        std::vector<std::filesystem::path> found;
        // Walks the whole temporary folder, not just the data folder, so an archive written in the
        // wrong place is found too. The search at position 0 matches names that begin with the
        // prefix.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            if (entry.path().filename().string().rfind(".mp-", 0) == 0)
                found.push_back(entry.path());
        }
        return found;
    }
};

} // namespace

TEST_F(OptOut, SwitchedOffInTheUserDefaultsNothingIsSentOrWritten)
{
    // The sink's address is set along with the switch, so an event that got past the switch would
    // have somewhere to arrive and be noticed.
    writeDefaults(Json { { "NRDataCollectionDisabled", true }, { "VorlenEventsAPIURL", sink.url() } });
    const Launch result = launch();
    EXPECT_EQ(result.client, "no client");
    EXPECT_EQ(result.sender, "sender disabled");
    EXPECT_TRUE(archiveFiles().empty());
    EXPECT_TRUE(sink.requests().empty());
}

TEST_F(OptOut, SwitchedOffInTheInformationDictionaryNothingIsSentOrWritten)
{
    // No user defaults file is written in this test, so the switch can come only from the
    // information dictionary.
    writeInfo(Json { { "NRDataCollectionDisabled", true }, { "VorlenEventsAPIURL", sink.url() } });
    const Launch result = launch();
    EXPECT_EQ(result.client, "no client");
    EXPECT_EQ(result.sender, "sender disabled");
    EXPECT_TRUE(archiveFiles().empty());
    EXPECT_TRUE(sink.requests().empty());
}

TEST_F(OptOut, SwitchedOnEventsReachTheServiceOnlyWhenItsAddressIsSet)
{
    // No address anywhere: kept in the archive, nothing sent.
    Launch result = launch();
    EXPECT_EQ(result.client, "client");
    EXPECT_EQ(result.sender, "sender enabled");
    EXPECT_FALSE(archiveFiles().empty());
    for (const auto& file : archiveFiles())
        EXPECT_EQ(file.parent_path(), data / "vorlen-davuve");
    EXPECT_TRUE(sink.requests().empty());

    // The address from the user defaults: the kept events and this launch's go out.
    writeDefaults(Json { { "VorlenEventsAPIURL", sink.url() } });
    // Runs on the same folders, so the archive of the first launch is still there to be picked up.
    result = launch();
    EXPECT_EQ(result.client, "client");
    auto requests = sink.requests();
    ASSERT_FALSE(requests.empty());
    size_t launches = 0;
    for (const Json& request : requests) {
        // Requests to other paths are left out, and batch sizes are added up, so it does not
        // matter how the events are split over requests.
        if (request["path"] == "/track/")
            launches += request["batch"].size();
    }
    // One kept event plus one from this launch: 1 would mean the archive was lost, 3 that an event
    // went out twice.
    EXPECT_EQ(launches, 2u);
}

TEST_F(OptOut, TextAndNumberValuesSwitchTheClientsOffAsTheyDoTheApplication)
{
    struct Case {
        Json value;
        bool inInformationDictionary;
        const char* client;
    } cases[] = {
        { "YES", true, "no client" }, { "true", false, "no client" }, { 1, true, "no client" }, { "NO", true, "client" }, { 0, false, "client" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump() + (c.inInformationDictionary ? " in the information dictionary" : " in the user defaults"));
        // Both places are rewritten in each round. Otherwise "YES" from the first case would
        // remain in the information dictionary while the second tests "true" in the user defaults.
        writeInfo(c.inInformationDictionary ? Json { { "NRDataCollectionDisabled", c.value } } : Json::object());
        writeDefaults(c.inInformationDictionary ? Json::object() : Json { { "NRDataCollectionDisabled", c.value } });
        EXPECT_EQ(launch().client, c.client);
    }
}
