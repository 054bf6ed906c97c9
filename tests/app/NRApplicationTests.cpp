// The application object: launch and termination in their order (recorded by fakes of the
// analytics clients, the server and the welcome windows), the opt-out, the identity chosen for
// usage reports, the active-minute marks, the plug-in folder, links, and the download-id program.

#include "app/process/BoundedChild.h"
#include "app/NRApplication.h"
#include "app/NRColor.h"
#include "app/SystemVersions.h"
#include "platform/appkit/ApplicationActivation.h"
#include "platform/foundation/NotificationCenter.h"

#include "DocumentFakes.h"
#include "support/ElapsedTime.h"

#include <gtest/gtest.h>

namespace {

using namespace apptest;
using foundation::Json;

using Log = std::shared_ptr<std::vector<std::string>>;

// Fake for both analytics clients. A call that is logged becomes one line, "ga." for the site
// client and "mp." for the usage client, in a log shared with the server and welcome fakes, so one
// vector comparison checks the order across them all.
struct RecordingAnalytics : app::ApplicationAnalytics {
    Log log;
    // What distinctId() answers. Tests change it to drive the fallback, while defaultDistinctId()
    // stays fixed, so the expected identity shows which of the two was asked.
    std::string clientDistinctId = "client-distinct";
    bool active = false;
    std::vector<std::string> identities;
    Json superProperties;
    explicit RecordingAnalytics(Log l) : log(std::move(l)) {}
    void setSiteAnalyticsEnabled(bool enabled) override { log->push_back(std::string("ga.enabled ") + (enabled ? "yes" : "no")); }
    void configureWithSiteId(const std::string& id) override { log->push_back("ga.configure " + id); }
    // The condition is never called; the line only marks that one was given. Both times are cut to
    // whole numbers, so 3600.0 and 600.0 end the line as "3600 600 conditional".
    void trackIntervalEvent(const std::string& event, double interval, double check, std::function<bool()> condition) override
    {
        log->push_back("ga.interval " + event + " " + std::to_string(long(interval)) + " " + std::to_string(long(check))
                       + (condition ? " conditional" : ""));
    }
    void trackEvent(const std::string& event, std::optional<double>) override { log->push_back("ga.event " + event); }
    bool currentApplicationIsActive() const override { return active; }
    void createUsageClient(const std::string& token) override { log->push_back("mp.create " + token); }
    std::string distinctId() const override { return clientDistinctId; }
    std::string defaultDistinctId() const override { return "default-distinct"; }
    // The id goes to identities and not into the log line, so the expected sequence of steps holds
    // whatever id a test uses.
    void identify(const std::string& id) override
    {
        identities.push_back(id);
        log->push_back("mp.identify");
    }
    // Keeps only the properties of the latest call; an earlier set is replaced, not merged.
    void registerSuperProperties(const Json& properties) override
    {
        superProperties = properties;
        log->push_back("mp.super");
    }
    void track(const std::string& event, const Json&) override { log->push_back("mp.track " + event); }
    void peopleSet(const Json& properties) override
    {
        // Only the property names are logged, joined by commas, so the line does not depend on the
        // values: "Launched" and "User Agent" give "mp.set Launched,User Agent".
        std::string keys;
        for (const auto& [key, value] : properties.items())
            keys += (keys.empty() ? "" : ",") + key;
        log->push_back("mp.set " + keys);
    }
    // Logs the first name alone and needs at least one property, as an empty object has no first
    // key to read.
    void peopleSetOnce(const Json& properties) override { log->push_back("mp.setOnce " + properties.begin().key()); }
    void peopleIncrement(const std::string& property, double) override { log->push_back("mp.increment " + property); }
    void applicationWillTerminate() override { log->push_back("mp.terminate"); }
};

struct RecordingServer : app::ApplicationServer {
    Log log;
    explicit RecordingServer(Log l) : log(std::move(l)) {}
    void start() override { log->push_back("server.start"); }
    void stop() override { log->push_back("server.stop"); }
    // Mounting and evaluating leave no line in the log, so the expected sequences say nothing
    // about them.
    void mount(const fs::path&, std::function<void(const Json&, const std::optional<std::string>&)>) override {}
    void eval(const std::string&) override {}
    std::optional<std::string> url() const override { return std::nullopt; }
};

struct RecordingWelcome : app::WelcomeServices {
    Log log;
    explicit RecordingWelcome(Log l) : log(std::move(l)) {}
    void showWelcomeWindow() override { log->push_back("welcome.show"); }
    void centerWelcomeWindow() override { log->push_back("welcome.center"); }
    // Answers without logging: being asked is not a step, and a test that compares the whole log
    // does not see it.
    bool shouldShowOnStartup() override { return true; }
    void sendContactInfoToCompaignMonitorIsPossible() override { log->push_back("welcome.contact"); }
    void createDocsWindow() override { log->push_back("docs.create"); }
};

struct RecordingPlatform : app::ApplicationPlatform {
    std::vector<std::string> opened;
    std::vector<std::string> withdrawn;
    // Whether the program counts as the one in front; the active-minute test switches it between
    // calls.
    bool frontmost = true;
    void openURL(const std::string& url, bool) override { opened.push_back(url); }
    bool isFrontmost() const override { return frontmost; }
    void withdrawNotification(const std::string& id) override { withdrawn.push_back(id); }
};

// One launch of the application over a defaults file and a resource folder of the test's own.
struct Launch {
    // Must come before the analytics fake, whose initialiser reads it: members are initialised in
    // the order they are declared.
    Log log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>(log);
    std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
    // The application holds a raw pointer to these defaults. As application is declared last it is
    // destroyed first, so the pointer and the references held by the callbacks stay valid while it
    // lives.
    std::unique_ptr<foundation::UserDefaults> defaults;
    int downloadIdRuns = 0;
    std::string downloadId = "0123456789abcdef";
    std::vector<std::string> links;
    std::unique_ptr<app::NRApplication> application;

    // Two of the callbacks capture this, so a Launch has to stay where it was built and must not
    // be moved. Only the application is constructed here; the launch steps run when launch() is
    // called.
    Launch(const fs::path& defaultsFile, const fs::path& resources, std::string helpHost = {})
    {
        defaults = std::make_unique<foundation::UserDefaults>(defaultsFile);
        app::ApplicationServices services;
        services.analytics = analytics;
        services.server = std::make_shared<RecordingServer>(log);
        services.welcome = std::make_shared<RecordingWelcome>(log);
        services.platform = platform;
        services.defaults = defaults.get();
        services.bundle = foundation::Bundle(resources);
        // A fixed text, so that the "WebKit Version" property can be compared exactly on any
        // machine.
        services.webEngineVersion = [] { return std::string("2.42.5"); };
        // Reads downloadId when it is called, not when it is set up, so a test can still change
        // the program's output after constructing the Launch. The counter tells whether the
        // program was needed at all.
        services.downloadIdProgram = [this] {
            ++downloadIdRuns;
            return downloadId;
        };
        services.openVorlenLink = [this](const std::string& link) { links.push_back(link); };
        services.helpHost = std::move(helpHost);
        // The services are moved away here, so everything the application needs must be set above
        // this line.
        application = std::make_unique<app::NRApplication>(std::move(services));
    }
    // Calls the two launch steps in the order a real start makes them. Tests that need a single
    // method skip this and call the application directly, which keeps the launch steps out of
    // their logs.
    void launch()
    {
        application->applicationWillFinishLaunching();
        application->applicationDidFinishLaunching();
    }
};

// A resource folder with the information dictionary and one plug-in to seed from.
struct Resources {
    ScratchFolder folder;
    // The switch is taken as Json rather than bool so that a test can write a string, a number,
    // null or an array in its place.
    explicit Resources(Json dataCollectionDisabled = false)
    {
        writeText(folder / "Info.json", Json { { "CFBundleShortVersionString", "1.2.3" }, { "CFBundleIdentifier", "com.example.test" },
                                               { "NRDataCollectionDisabled", dataCollectionDisabled } }
                                            .dump());
        writeText(folder / "UserSnippets" / "Example.coffee", "plugin.run = (code) -> code\n");
    }
};

TEST(NRApplication, LaunchAndTerminationRunInOrderAndFirstLaunchStepsOnlyOnce)
{
    Resources resources;
    ScratchFolder home;
    // The complete log of a first launch, compared as a whole: a step that is added, dropped or
    // moved fails the test. The client is created before it is identified, and the super
    // properties are registered before the first event is tracked.
    const std::vector<std::string> firstLaunch {
        "ga.configure UA-58203146-7",
        "ga.interval interval|daily 86400 3600",
        "ga.interval interval|weekly 604800 86400",
        "ga.interval interval|monthly 18144000 604800",
        "ga.interval interval.foreground|hour 3600 600 conditional",
        "ga.event app|start",
        "mp.create 5c0e7a9d31b24f68a0d2e4c6b8f13579",
        "mp.identify",
        "mp.set Launched,User Agent",
        "mp.setOnce First Launch",
        "mp.increment Launches",
        "mp.super",
        "mp.track app.launch.first",
        "ga.event app.launch.first",
        "mp.track app.launch",
        "ga.event app.launch",
        "server.start",
        "welcome.show",
        "welcome.center",
        "welcome.contact",
        "docs.create",
    };
    {
        // The inner block destroys the first launch before the second is built over the same
        // defaults file, so the second can know only what the first one stored there.
        Launch first(home / "defaults.json", resources.folder.path());
        first.launch();
        EXPECT_EQ(*first.log, firstLaunch);
        EXPECT_EQ(first.downloadIdRuns, 1);
        // Asserted, not just expected, because the next line reads element 0.
        ASSERT_EQ(first.analytics->identities.size(), 1u);
        EXPECT_EQ(first.analytics->identities[0], "0123456789abcdef");
        // True because the identity came from the download-id program and not from the client's
        // own ids.
        EXPECT_EQ(first.analytics->superProperties["App Mixpanel Connected"], true);
        EXPECT_EQ(first.analytics->superProperties["App Version"], "1.2.3");
        EXPECT_EQ(first.analytics->superProperties["WebKit Version"], "2.42.5");
        EXPECT_EQ(first.analytics->superProperties["Identifier"], "com.example.test");

        // Emptied so that the next comparison sees only the steps of termination: the usage client
        // is told first, then the server stops.
        first.log->clear();
        first.application->applicationWillTerminate();
        EXPECT_EQ(*first.log, (std::vector<std::string> { "mp.terminate", "server.stop" }));
    }
    // The second launch keeps the download id, reports no first launch and shows no first welcome.
    Launch second(home / "defaults.json", resources.folder.path());
    second.launch();
    // The id stored by the first launch is used again, so the program is not run.
    EXPECT_EQ(second.downloadIdRuns, 0);
    std::vector<std::string> expected;
    // Derives the second log from the first by leaving out four of its 21 steps: the two
    // "app.launch.first" events and the showing and centring of the welcome window. "mp.setOnce
    // First Launch" does not contain the searched text and stays, so 17 steps are expected.
    for (const auto& step : firstLaunch) {
        if (step.find("app.launch.first") == std::string::npos && step != "welcome.show" && step != "welcome.center")
            expected.push_back(step);
    }
    EXPECT_EQ(*second.log, expected);
}

TEST(NRApplication, BecomingActiveIsAnnouncedToWindowsThatShowOtherProgramsState)
{
    Resources resources;
    ScratchFolder home;
    Launch launch(home / "defaults.json", resources.folder.path());
    launch.launch();
    // Declared before the observer, whose callback refers to it, so it is destroyed after the
    // observer.
    int announced = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Registered after the launch, so whatever the launch itself posts is not counted.
    foundation::ScopedObserver observer(center, center.addObserver(appkit::ApplicationDidBecomeActiveNotification, nullptr,
                                                                   [&](const foundation::Notification&) { ++announced; }));
    launch.application->applicationDidBecomeActive();
    EXPECT_EQ(announced, 1);
}

TEST(NRApplication, LosingTheActivationIsAnnouncedApartFromGainingIt)
{
    Resources resources;
    ScratchFolder home;
    Launch launch(home / "defaults.json", resources.folder.path());
    launch.launch();
    // Both callbacks write to one list, so the order between the two notifications is checked too.
    // Three calls must give exactly three entries: a method that posted both notifications would
    // make the list longer.
    std::vector<std::string> heard;
    auto& center = foundation::NotificationCenter::defaultCenter();
    foundation::ScopedObserver resign(center, center.addObserver(appkit::ApplicationWillResignActiveNotification, nullptr,
                                                                 [&](const foundation::Notification&) { heard.push_back("resign"); }));
    foundation::ScopedObserver become(center, center.addObserver(appkit::ApplicationDidBecomeActiveNotification, nullptr,
                                                                 [&](const foundation::Notification&) { heard.push_back("become"); }));
    launch.application->applicationWillResignActive();
    launch.application->applicationDidBecomeActive();
    launch.application->applicationWillResignActive();
    EXPECT_EQ(heard, (std::vector<std::string> { "resign", "become", "resign" }));
}

TEST(NRApplication, DataCollectionSwitchedOffInTheInformationDictionaryHoldsOnTheFirstLaunch)
{
    // Only the information dictionary carries the switch; the home folder is empty, so there is no
    // stored value to help.
    Resources resources(true);
    ScratchFolder home;
    Launch launch(home / "defaults.json", resources.folder.path());
    launch.launch();
    // The switch-off is the only analytics line: no usage client is created and no event is sent.
    // The server, the welcome window and the documentation window still get their steps.
    EXPECT_EQ(*launch.log, (std::vector<std::string> { "ga.enabled no", "server.start", "welcome.show", "welcome.center", "welcome.contact",
                                                       "docs.create" }));
    EXPECT_EQ(launch.downloadIdRuns, 0);
    // The defaults answer with the dictionary's value although the test wrote nothing to them.
    EXPECT_TRUE(launch.defaults->boolForKey("NRDataCollectionDisabled"));
}

TEST(NRApplication, EveryValueThatSwitchesCollectionOffStopsTheDownloadIdProgramWhereverItIsSet)
{
    // Text counts without regard to case or surrounding white space, so " TRUE\n" switches
    // collection off while "maybe" does not. Numbers count when they are not zero, as 2.5 does.
    // Null and an array, even one holding true, leave collection on.
    struct Case {
        Json value;
        bool optedOut;
    } cases[] = {
        { true, true },     { "YES", true },   { "yes", true },    { "true", true },  { " TRUE\n", true }, { 1, true },
        { "1", true },      { 2.5, true },     { false, false },   { "NO", false },   { "false", false },   { 0, false },
        { "0", false },     { "", false },     { "maybe", false }, { nullptr, false }, { Json::array({ true }), false },
    };
    for (const Case& c : cases) {
        // Each of the 17 values is tried in both places, which makes 34 launches, each with
        // folders of its own so that no stored id or switch carries over.
        for (bool inInformationDictionary : { true, false }) {
            SCOPED_TRACE(c.value.dump() + (inInformationDictionary ? " in the information dictionary" : " in the user defaults"));
            // When the value under test is in the user defaults, the dictionary says false, so the
            // user's value has to win over it.
            Resources resources(inInformationDictionary ? c.value : Json(false));
            ScratchFolder home;
            if (!inInformationDictionary)
                writeText(home / "defaults.json", Json { { "NRDataCollectionDisabled", c.value } }.dump());
            // Built only after the defaults file is written, as the constructor opens the defaults
            // on that file.
            Launch launch(home / "defaults.json", resources.folder.path());
            launch.launch();
            EXPECT_EQ(launch.downloadIdRuns, c.optedOut ? 0 : 1);
            EXPECT_EQ(launch.analytics->identities.empty(), c.optedOut);
            // The log is tested for being empty first because front() needs an element. With
            // collection on, the log must not begin with the switch-off line.
            EXPECT_EQ(!launch.log->empty() && launch.log->front() == "ga.enabled no", c.optedOut);
        }
    }
}

TEST(NRApplication, IdentityFallsBackFromTheDownloadIdToTheClientsOwn)
{
    // The stored id is tried first, then the program's output, then the client's ids. "bad" has
    // three characters and is too short, so the program is asked. An output that is not empty but
    // not valid leads straight to the client's default, without trying its current id. The
    // traceback text has 33 characters, so its wording and not its length rules it out.
    struct Case {
        const char* stored;
        const char* program;
        const char* clientId;
        const char* expected;
        // Expected true only when the identity is the stored id or the program's; an id taken from
        // the client counts as not connected.
        bool connected;
    } cases[] = {
        { "stored-id-1", "program-id", "client", "stored-id-1", true },
        { nullptr, "program-id", "client", "program-id", true },
        { "bad", "  program-id\n", "client", "program-id", true }, // the program's output is trimmed
        { "bad", "abc", "client", "default-distinct", false },          // too short: the client's default
        { nullptr, "", "client-id", "client-id", false },                 // empty: the client's current id
        { nullptr, "", "abc", "default-distinct", false },                // ... unless that is not valid either
        { nullptr, "Traceback (most recent call last)", "client-id", "default-distinct", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Resources resources;
        ScratchFolder home;
        Launch launch(home / "defaults.json", resources.folder.path());
        // Set through the defaults object the application already points to, so it is in place
        // before the metrics are set up.
        if (c.stored)
            launch.defaults->setString("NRMixPanelDownloadId", c.stored);
        launch.analytics->clientDistinctId = c.clientId;
        launch.downloadId = c.program;
        // These two steps are called directly, defaults before metrics, instead of running a whole
        // launch.
        launch.application->setUpDefaults();
        launch.application->setUpMetrics();
        ASSERT_EQ(launch.analytics->identities.size(), 1u);
        EXPECT_EQ(launch.analytics->identities[0], c.expected);
        EXPECT_EQ(launch.analytics->superProperties["App Mixpanel Connected"], c.connected);
    }
}

TEST(NRApplication, MixpanelIdValidity)
{
    // Valid ids have 5 to 100 units, both ends included: 4 and 101 are refused. Nothing is trimmed
    // here, so a space in front or a line break at the end is enough to refuse an id. "Traceback"
    // and "error" are refused in any case of letters, and so is a JSON text of fitting length. The
    // accented letter is a literal of its own because the hexadecimal escape would otherwise
    // swallow the "abcd" after it.
    struct Case {
        std::string id;
        bool valid;
    } cases[] = {
        { "abcde", true },
        { std::string(100, 'a'), true },
        { "abcd", false },
        { std::string(101, 'a'), false },
        { "abcdef\n", false },
        { " abcdef", false },
        { "TRACEBACK here", false },
        { "some Error", false },
        { "{\"id\": 1}", false },
        { std::string("\xC3\xA9", 2) + "abcd", true }, // five UTF-16 units
    };
    // The id is printed on failure, since the cases carry no names.
    for (const Case& c : cases)
        EXPECT_EQ(app::NRApplication::looksLikeValidMixpanelId(c.id), c.valid) << c.id;
}

TEST(NRApplication, ActiveMinuteMarks)
{
    Resources resources;
    ScratchFolder home;
    Launch launch(home / "defaults.json", resources.folder.path());
    std::vector<int> tens, hours;
    // Calls the minute handler directly 130 times, which carries the count past two hour marks
    // without any waiting.
    for (int minute = 1; minute <= 130; ++minute) {
        launch.platform->frontmost = true;
        // Cleared before each call, so a mark found afterwards belongs to this minute.
        launch.log->clear();
        launch.application->handleMinuteInterval();
        for (const auto& entry : *launch.log) {
            if (entry == "mp.track app.interval.10minute.active")
                tens.push_back(minute);
            if (entry == "mp.track app.interval.hour.active")
                hours.push_back(minute);
        }
    }
    // The first ten-minute mark is reported in two successive minutes, 11 and 12. After that there
    // is one every ten minutes, 21, 31 and so on up to 121, which makes 13 in all.
    std::vector<int> expectedTens { 11, 12 };
    for (int mark = 21; mark <= 121; mark += 10)
        expectedTens.push_back(mark);
    EXPECT_EQ(tens, expectedTens);
    // The hour marks follow the same pattern: 61 and 62 for the first, then 121.
    EXPECT_EQ(hours, (std::vector<int> { 61, 62, 121 }));

    // Inactive: the minute is not counted, the marks are still tested.
    launch.platform->frontmost = false;
    launch.application->handleMinuteInterval();
    // The count stays at 130 after the 131st call, because the program was not in front.
    EXPECT_EQ(launch.defaults->integerForKey("NRIntervalMinutesActive"), 130);
}

TEST(NRApplication, LinksNotificationsAndHelpPages)
{
    Resources resources;
    ScratchFolder home;
    Launch launch(home / "defaults.json", resources.folder.path());
    // Only the link with the program's own scheme is passed on; the web address is dropped without
    // opening anything.
    launch.application->handleURLEvent("vorlen://127.0.0.1:8000/demo.zip");
    launch.application->handleURLEvent("https://example.com/");
    EXPECT_EQ(launch.links, (std::vector<std::string> { "vorlen://127.0.0.1:8000/demo.zip" }));

    // The address is opened and the notification withdrawn only when "url" is there and is a
    // string. "n2" has no such key and "n3" has a number, so neither is opened or withdrawn.
    launch.application->didActivateNotification("n1", Json { { "url", "https://share.example/p/1" } });
    launch.application->didActivateNotification("n2", Json { { "other", 1 } });
    launch.application->didActivateNotification("n3", Json { { "url", 5 } });
    EXPECT_EQ(launch.platform->opened, (std::vector<std::string> { "https://share.example/p/1" }));
    EXPECT_EQ(launch.platform->withdrawn, (std::vector<std::string> { "n1" }));

    EXPECT_FALSE(launch.application->applicationShouldOpenUntitledFile());
    EXPECT_FALSE(launch.application->applicationShouldHandleReopen(true));
    EXPECT_FALSE(launch.application->applicationShouldHandleReopen(false));
    // The three calls above all answer false and together show the welcome window exactly twice.
    // As launch() was not called, no showing from a launch is mixed in.
    EXPECT_EQ(std::count(launch.log->begin(), launch.log->end(), "welcome.show"), 2);

}

// The help commands open pages of the configured web site, and nothing at all (no placeholder
// site) when none is configured.
TEST(NRApplication, HelpPagesAreOnTheConfiguredSiteOnly)
{
    Resources resources;
    ScratchFolder home;
    struct Case {
        const char* what;
        std::string host;
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases {
        { "no site", "", {} },
        { "a site", "https://help.example", { "https://help.example/learn", "https://help.example/docs", "https://help.example/learn/coffeescript", "https://help.example/subscribe" } },
        { "a host without a scheme, with a slash", "help.example/", { "https://help.example/learn", "https://help.example/docs", "https://help.example/learn/coffeescript", "https://help.example/subscribe" } },
    };
    for (const Case& item : cases) {
        // Each case has a new Launch and with it a new platform fake, so the list of opened pages
        // starts empty although the defaults file is shared.
        Launch launch(home / "defaults.json", resources.folder.path(), item.host);
        // Without a site the program must also say that it has no help pages, and the four
        // commands below must then open nothing.
        EXPECT_EQ(launch.application->hasHelpPages(), !item.opened.empty()) << item.what;
        // The four commands are called in the order of the expected list, which is compared as a
        // whole.
        launch.application->showHelpVorlen();
        launch.application->showHelpVorlenApi();
        launch.application->showHelpCoffeeScript();
        launch.application->showEmailSignup();
        EXPECT_EQ(launch.platform->opened, item.opened) << item.what;
    }
}

TEST(NRApplication, PluginFolderIsSeededOnceFromTheResources)
{
    Resources resources;
    ScratchFolder home;
    Launch launch(home / "defaults.json", resources.folder.path());
    // Asking for the path also creates and fills the folder. This first call is needed to learn
    // where it is.
    fs::path plugins = launch.application->pluginsPath();
    EXPECT_EQ(plugins, trashHome() / "Vorlen Davuve" / "Snippets");
    // Removes whatever an earlier run or test left there, so the next call has to seed the folder
    // anew.
    fs::remove_all(plugins);
    plugins = launch.application->pluginsPath();
    EXPECT_EQ(readText(plugins / "Example.coffee"), "plugin.run = (code) -> code\n");
    // The user's changes stay: the folder is seeded only when nothing is there.
    writeText(plugins / "Example.coffee", "mine");
    fs::remove(resources.folder / "UserSnippets" / "Example.coffee");
    // Asked again with a changed copy in the folder and its source gone: the call must neither
    // replace the user's text nor remove it.
    launch.application->pluginsPath();
    EXPECT_EQ(readText(plugins / "Example.coffee"), "mine");
    // The folder is not inside a scratch folder of this test, so it is removed here for the tests
    // that follow.
    fs::remove_all(plugins);
}

TEST(NRApplication, VersionTextsAndUserAgent)
{
    // What follows the dash is dropped, and so is a third part that is zero: "6.1.0-18-amd64"
    // gives "6_1", while "5.15.133" keeps all three parts. A missing second part becomes 0, and
    // the parts are read as numbers, so "04" gives 4. Text without a leading number gives an empty
    // result.
    EXPECT_EQ(app::versionUnderscored("6.1.0-18-amd64"), "6_1");
    EXPECT_EQ(app::versionUnderscored("5.15.133"), "5_15_133");
    EXPECT_EQ(app::versionUnderscored("12"), "12_0");
    EXPECT_EQ(app::versionUnderscored("22.04"), "22_4");
    EXPECT_EQ(app::versionUnderscored("rolling"), "");
    // The value is taken from the VERSION_ID line without its quotes; a text that has no such line
    // gives an empty string.
    EXPECT_EQ(app::osReleaseVersionId("NAME=\"Debian\"\nVERSION_ID=\"12\"\nID=debian\n"), "12");
    EXPECT_EQ(app::osReleaseVersionId("ID=arch\n"), "");
    // The result depends on the machine the test runs on, so only its being there can be checked.
    EXPECT_FALSE(app::operatingSystemVersion().empty());
    // The arguments are the machine, the system version, the engine version and the program's
    // version; each has its own place in the text.
    EXPECT_EQ(app::userAgent("x86_64", "12_0", "2.42.5", "1.2.3"),
              "Mozilla/5.0 (X11; Linux x86_64 12_0) AppleWebKit/2.42.5 (KHTML, like Gecko) VorlenDavuve/1.2.3");
}

TEST(NRApplication, DownloadIdProgramKeepsItsIdAndIsBounded)
{
    Resources resources;
    // The folder has to exist first, as copy_file does not create the folders above its target.
    fs::create_directories(resources.folder / "python");
    // Takes the real script from the program's own resources. No replacement for the download-id
    // program is set in the services below.
    fs::copy_file(foundation::Bundle::main().resourcePath() / "python" / "mpid.py", resources.folder / "python" / "mpid.py");
    app::ApplicationServices services;
    services.bundle = foundation::Bundle(resources.folder.path());
    ScratchFolder home;
    // Declared before the application, which keeps a pointer to it, so it is destroyed after the
    // application.
    foundation::UserDefaults defaults(home / "defaults.json");
    services.defaults = &defaults;
    app::NRApplication application(std::move(services));
    std::string id = application.getDownloadId();
    EXPECT_TRUE(app::NRApplication::looksLikeValidMixpanelId(id)) << id;
    // A second call gives the same id, and the next line finds the file kept for it outside the
    // test's scratch folders.
    EXPECT_EQ(application.getDownloadId(), id);
    EXPECT_TRUE(fs::exists(trashHome() / "Vorlen Davuve" / "download-id"));

    // A helper that hangs is killed at its bound; its stdin is at its end from the start.
    auto started = std::chrono::steady_clock::now();
    // With exec the sleep takes the place of the shell, so killing the child ends the sleep itself
    // and leaves no process behind that holds the output open.
    app::BoundedChildResult hung = app::runBoundedChild({ "sh", "-c", "echo partial; exec sleep 30" }, {}, std::chrono::milliseconds(300));
    EXPECT_TRUE(hung.timedOut);
    // What was written before the kill is still returned.
    EXPECT_EQ(hung.output, "partial\n");
    // Ten seconds leave ample room for a slow machine and are still far below the 30 seconds of
    // sleep, so a call that waited for the child to finish would fail here.
    EXPECT_TRUE(testsupport::tookLessThan(started, std::chrono::seconds(10), "a helper that hangs, bounded at 0.3 s"));
    // cat returns at once only because its input is already at its end; otherwise it would wait
    // until the bound and count as timed out. The second argument reaches the child's environment,
    // which is how $X becomes 1.
    app::BoundedChildResult reader = app::runBoundedChild({ "sh", "-c", "cat; echo \"done $X\"" }, { { "X", "1" } }, std::chrono::seconds(10));
    EXPECT_FALSE(reader.timedOut);
    EXPECT_EQ(reader.output, "done 1\n");
    EXPECT_EQ(reader.status, 0);
}

} // namespace

namespace {

TEST(NRColor, UnfocusedSelectionsGetTheProgramsColourOnceInstalled)
{
    // The colour is shared by the whole process, so it is saved here and put back at the end. The
    // checks between are EXPECTs, which let the test go on to the line that restores it.
    graphics::Color before = graphics::secondarySelectedControlColor();
    app::NRColor::install();
    graphics::Color colour = graphics::secondarySelectedControlColor();
    // The hexadecimal text leaves out the opacity, so alpha is checked separately.
    EXPECT_EQ(colour.hexString(), "36363A");
    EXPECT_DOUBLE_EQ(colour.alpha, 0.4);
    graphics::setSecondarySelectedControlColor(before);
}

} // namespace
