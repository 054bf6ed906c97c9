// Sharing a project from its window: the real upload program against a sink on 127.0.0.1, the
// link on the clipboard and handed to xdg-open (a stub on PATH), the notification through a fake
// notification centre.

#include "app/DesktopUserNotificationCenter.h"
#include "app/document/NRDocumentSharing.h"

#include "DocumentFakes.h"
#include "LoopbackServer.h"
#include "support/Waiting.h"

#include "platform/appkit/Pasteboard.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace apptest;
using app::NRDocumentSharing;
using foundation::Json;

namespace {

// Stands in for the toolbar item and keeps the whole history of states rather than the last one.
// One upload shows as true then false, so two entries mean that it has ended, and a second share
// brings the count to four.
struct FakeShareItem : app::DocumentShareItem {
    std::vector<bool> states;
    void setUploading(bool uploading) override { states.push_back(uploading); }
};

// Keeps notifications in memory, so tests can check the text and the link they carry without a
// desktop to show them.
struct FakeNotifications : app::UserNotificationCenter {
    std::vector<app::UserNotification> delivered;
    void deliverNotification(const app::UserNotification& notification) override { delivered.push_back(notification); }
};

// Puts an "xdg-open" that writes down what it was given first on PATH, for the fixture's life.
class OpenStub {
public:
    explicit OpenStub(const fs::path& folder) : m_log(folder / "opened.txt")
    {
        // The stub appends its first argument and a newline to the log, so a link opened twice
        // gives two lines. The log path is in single quotes, which keeps spaces in the scratch
        // folder's name from splitting it.
        writeText(folder / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_log.string() + "'\n");
        ::chmod((folder / "bin" / "xdg-open").c_str(), 0755);
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned. With PATH unset the fallback is used, and the destructor then leaves PATH set
        // to it.
        m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        // The stub's folder goes in front of the old value instead of replacing it: the stub wins
        // for xdg-open, and other programs on PATH can still be found.
        setenv("PATH", ((folder / "bin").string() + ":" + m_savedPath).c_str(), 1);
    }
    ~OpenStub() { setenv("PATH", m_savedPath.c_str(), 1); }
    // Gives an empty string until the stub has run once, so a test can poll this while the other
    // process is still starting.
    std::string opened() const { return fs::exists(m_log) ? readText(m_log) : std::string(); }

private:
    fs::path m_log;
    std::string m_savedPath;
};

// Wires one document to the sink, the stub and the fakes. Member order matters: the scratch folder
// comes first because the sink and the stub are built inside it, and the document comes before the
// sharing object that refers to it. Destruction runs the other way, so the folder outlives its
// users.
struct ShareProject {
    ScratchFolder scratch;
    LoopbackServer sink { scratch / "sink" };
    OpenStub openStub { scratch.path() };
    TestDocument document;
    std::shared_ptr<FakeShareItem> item = std::make_shared<FakeShareItem>();
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    NRDocumentSharing sharing { *document.document };
    // This address and the time-out below are read when makeUploadManager runs, not when the
    // fixture is built. A test may therefore change them up to the moment it shares.
    std::string uploadURL = sink.url() + "/upload";
    dispatch::Seconds uploadTimeout { 30 };

    // By default opens a saved project named "demo". With saved false the document is set up
    // without a folder, so sharing has to go through the save panel first.
    explicit ShareProject(bool saved = true, bool unreadableProgram = false)
    {
        // The question asked at opening keeps the file (the first button).
        if (unreadableProgram)
            document.window->sheetAnswer = 0;
        // The failing reader has to be in place before readFromURL below, because the program file
        // is read while the project opens. It reports an I/O error with no text, as a file that
        // exists but cannot be read would.
        if (unreadableProgram)
            document->programFileReader = [](const fs::path&, std::error_code& error) -> std::optional<std::string> {
                error = std::make_error_code(std::errc::io_error);
                return std::nullopt;
            };
        if (saved)
            EXPECT_TRUE(document->readFromURL(makeProject(scratch / "demo.vorlen")));
        else
            document->setupProject();
        sharing.shareItem = item;
        sharing.notifications = notifications;
        sharing.userEmail = [] { return std::string("ann@example.com"); };
        // Builds a fresh manager per call from the fixture's current values. The lambda captures
        // the fixture's address, so the fixture must stay where it was built.
        sharing.makeUploadManager = [this] {
            auto manager = std::make_unique<app::NRSharingUploadManager>();
            manager->uploadURL = uploadURL;
            manager->timeout = uploadTimeout;
            return manager;
        };
        // The general pasteboard is shared by the whole process, so text left by an earlier test
        // could pass for a result. A known value lets a test prove that the clipboard was left
        // alone.
        appkit::Pasteboard::general().setString("before");
    }
    // Waits for the upload to have ended and its report to have been handled.
    bool uploadEnded()
    {
        // The order of the three waits matters. The upload controller is null until an upload
        // starts, so it is touched only after the item has seen both states; the drain then lets
        // the queued report run. This suits a fixture's first upload: later the count is already
        // two or more, and the first wait would pass at once.
        return dispatch::runMainLoopUntil([&] { return item->states.size() >= 2; }, 60s)
            && dispatch::runMainLoopUntil([&] { return sharing.sharingUploadController()->taskManager->hasEnded(); }, 60s)
            && testsupport::drainMainQueue();
    }
};

TEST(NRDocumentSharing, AFirstShareAsksThenPutsTheLinkOnTheClipboardAndTellsTheUser)
{
    ShareProject project;
    // The answer is an index into the sheet's buttons, here "Share" and "Cancel", so 0 agrees and
    // 1 cancels.
    project.document.window->sheetAnswer = 0; // "Share"
    project.sharing.toolbarShare();
    ASSERT_TRUE(project.uploadEnded());

    // The sink numbers its uploads from 1, and the link it answers with carries that number. The
    // second share below therefore yields "/shared/2".
    const std::string link = project.sink.url() + "/shared/1";
    ASSERT_EQ(project.document.window->sheets.size(), 1u);
    EXPECT_EQ(project.document.window->sheets[0].message, "Are you sure you want to share this project?");
    EXPECT_EQ(project.document.window->sheets[0].buttons, (std::vector<std::string> { "Share", "Cancel" }));
    EXPECT_TRUE(project.document.window->alerts.empty());
    EXPECT_EQ(project.item->states, (std::vector<bool> { true, false }));
    EXPECT_EQ(appkit::Pasteboard::general().string(), link);
    // Read back from the file on disk, with 0 for a missing key, so this proves that the flag was
    // saved and not merely set in memory.
    EXPECT_EQ(Json::parse(readText(project.document->configPath())).value("sharedPrototype", 0), 1);
    ASSERT_EQ(project.notifications->delivered.size(), 1u);
    EXPECT_EQ(project.notifications->delivered[0].title, "Uploading 'demo' complete");
    EXPECT_EQ(project.notifications->delivered[0].informativeText, "A link to 'demo' has been copied to your clipboard (click to view).");
    EXPECT_EQ(project.notifications->delivered[0].userInfo, (Json { { "url", link } }));
    // The address travels in the request's headers with its "@" percent-encoded as "%40".
    EXPECT_NE(readText(project.scratch / "sink" / "posts" / "1.headers").find("ann%40example.com"), std::string::npos);
    // The stub runs as a separate process and may write its line after the upload is reported as
    // ended, hence a wait of its own.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !project.openStub.opened().empty(); }, 60s));
    EXPECT_EQ(project.openStub.opened(), link + "\n");
    auto& analytics = *project.document.analytics;
    EXPECT_EQ(analytics.counters["Uploads"], 1);
    EXPECT_EQ(analytics.events.back(), std::make_pair(std::string("app.upload.success"), Json { { "url", link } }));

    // Shared once, the next share uploads without asking.
    project.sharing.toolbarShare();
    // Waits for true, false, true, false. uploadEnded would not do here, since the first upload
    // already satisfies its first condition.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return project.item->states.size() == 4; }, 60s));
    // Still the one sheet from the first share: the second one put no question.
    EXPECT_EQ(project.document.window->sheets.size(), 1u);
    EXPECT_EQ(project.sink.posts().size(), 2u);
    EXPECT_EQ(appkit::Pasteboard::general().string(), project.sink.url() + "/shared/2");
}

TEST(NRDocumentSharing, WithTheSinkDownTheUserSeesOneUploadFailed)
{
    ShareProject project;
    // Stopped after the fixture took its address, so the upload goes to a port where the sink no
    // longer listens.
    project.sink.stop();
    // Shortened from 30 seconds because the test later waits past this deadline to catch a second
    // report.
    project.uploadTimeout = dispatch::Seconds(2);
    project.document.window->sheetAnswer = 0;
    project.sharing.toolbarShare();
    ASSERT_TRUE(project.uploadEnded());
    // Past the upload's time-out too: it has nothing more to say.
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(project.uploadTimeout));

    // Exactly one alert: a refused connection followed by the time-out must not be told twice.
    ASSERT_EQ(project.document.window->alerts.size(), 1u);
    EXPECT_EQ(project.document.window->alerts[0].message, "Upload Failed");
    EXPECT_EQ(project.document.window->alerts[0].buttons, std::vector<std::string> { "OK" });
    EXPECT_EQ(project.item->states, (std::vector<bool> { true, false }));
    // A failed upload leaves the clipboard, the notifications, the shared flag and the browser as
    // they were, so the next share would ask for confirmation again.
    EXPECT_EQ(appkit::Pasteboard::general().string(), "before");
    EXPECT_TRUE(project.notifications->delivered.empty());
    EXPECT_FALSE(project.document->config().sharedPrototype());
    auto& analytics = *project.document.analytics;
    EXPECT_EQ(analytics.counters["Failed Uploads"], 1);
    EXPECT_EQ(analytics.events.back().first, "app.upload.error");
    EXPECT_EQ(project.openStub.opened(), "");
}

TEST(NRDocumentSharing, NothingIsUploadedUnlessTheProjectWasSavedAndTheUserAgreed)
{
    // One row per way of stopping before the upload. The sheet counts also pin the order:
    // cancelling the save panel gives 0 sheets, so an untitled project is saved before the
    // confirmation is put. The 3 of the last row include the question asked while the project was
    // opened.
    struct Case {
        const char* name;
        bool saved;
        bool unreadableProgram;
        int sheetAnswer;
        size_t expectedSheets;
    } cases[] = {
        { "the confirmation is cancelled", true, false, 1, 1 },
        // An untitled project's save panel is cancelled.
        { "the save panel is cancelled", false, false, 0, 0 },
        // The user agrees to share, but the save that comes first keeps an unreadable program
        // file rather than writing over it: the project on disk is not what would be shared.
        { "the save does not happen", true, true, 0, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareProject project(c.saved, c.unreadableProgram);
        // Set after the fixture has opened the project, so this answer applies to the sheets that
        // the share itself brings up.
        project.document.window->sheetAnswer = c.sheetAnswer;
        // An empty answer stands for a cancelled save panel.
        project.document.window->panelAnswers.push_back(std::nullopt);
        project.sharing.toolbarShare();
        // uploadEnded cannot be used here: with no upload the item never gets its two states, and
        // the wait would run out after 60 seconds. Draining the queue gives a wrongly started
        // upload the chance to show itself.
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_EQ(project.document.window->sheets.size(), c.expectedSheets);
        // Still null, so the share stopped before an upload controller was made, not halfway
        // through one.
        EXPECT_EQ(project.sharing.sharingUploadController(), nullptr);
        EXPECT_TRUE(project.item->states.empty());
        EXPECT_TRUE(project.sink.posts().empty());
        EXPECT_EQ(appkit::Pasteboard::general().string(), "before");
    }
}

TEST(NRDocumentSharing, AnUntitledProjectIsSavedThenConfirmedThenUploaded)
{
    ShareProject project(false);
    // The name is given without an extension; the saved folder checked below is "Fresh.vorlen",
    // while the notification's title goes back to plain "Fresh".
    project.document.window->panelAnswers.push_back(project.scratch / "Fresh");
    project.document.window->sheetAnswer = 0;
    project.sharing.toolbarShare();
    ASSERT_TRUE(project.uploadEnded());
    EXPECT_EQ(project.document->savedProjectFolder(), project.scratch / "Fresh.vorlen");
    EXPECT_EQ(project.document.window->panels.size(), 1u);
    EXPECT_EQ(project.document.window->sheets.size(), 1u);
    EXPECT_EQ(project.sink.posts().size(), 1u);
    EXPECT_EQ(appkit::Pasteboard::general().string(), project.sink.url() + "/shared/1");
    ASSERT_EQ(project.notifications->delivered.size(), 1u);
    EXPECT_EQ(project.notifications->delivered[0].title, "Uploading 'Fresh' complete");
}

} // namespace

namespace {

// org.freedesktop.Notifications on a connection of its own: records each Notify and answers it
// with the next id; `click` sends the default action of a notification.
class FakeNotificationService {
public:
    // Holds copies as strings, because the text unpacked from a call belongs to that call's
    // parameters and goes away with them.
    struct Shown {
        std::string application;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
    };
    std::vector<Shown> shown;
    // Set from the main loop once the bus grants the name. A test has to wait for it before
    // anything sends a notification.
    bool owned = false;

    explicit FakeNotificationService(GDBusConnection* connection) : m_connection(connection)
    {
        // GDBus checks incoming calls against this description, so the argument types must match
        // the Notify signature that call() unpacks: eight arguments in, one id out.
        static const char* xml = R"(<node><interface name="org.freedesktop.Notifications">
            <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
              <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
              <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
            <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
            </interface></node>)";
        m_info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = { &FakeNotificationService::call, nullptr, nullptr, {} };
        // The object is registered before the name is requested, so a client that sees the name
        // owned also finds the object behind it. Both calls are given the address of this
        // instance, which must not move while they are in force.
        m_registration = g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", m_info->interfaces[0], &vtable, this, nullptr, nullptr);
        m_name = g_bus_own_name_on_connection(connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeNotificationService*>(data)->owned = true; },
                                              nullptr, this, nullptr);
    }
    // Undoes the constructor in reverse: the name goes first, then the object, then the
    // description it was registered with. The connection is borrowed and must still be alive here.
    ~FakeNotificationService()
    {
        g_bus_unown_name(m_name);
        g_dbus_connection_unregister_object(m_connection, m_registration);
        g_dbus_node_info_unref(m_info);
    }
    void click(guint32 id)
    {
        // No destination is given, so the signal is broadcast and reaches whichever client
        // subscribed to it.
        g_dbus_connection_emit_signal(m_connection, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", id, "default"), nullptr);
    }

private:
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<FakeNotificationService*>(data);
        const gchar *application, *icon, *summary, *body;
        guint32 replaces = 0;
        GVariantIter* actions = nullptr;
        GVariant* hints = nullptr;
        gint32 timeout = 0;
        // The "&s" strings point into the parameters and must not be freed. The action iterator
        // and the hints are handed over to this function, which is why they are released below.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &application, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
        Shown shown { application, summary, body, {} };
        const gchar* action = nullptr;
        // With "&s" the loop lends out a pointer per turn, so there is nothing to free between
        // turns.
        while (g_variant_iter_loop(actions, "&s", &action))
            shown.actions.push_back(action);
        g_variant_iter_free(actions);
        g_variant_unref(hints);
        self->shown.push_back(shown);
        // The id is the count after the push, so the first notification gets 1, the number the
        // test passes to click. This call also takes over the invocation, which must not be used
        // afterwards.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(self->shown.size())));
    }

    GDBusConnection* m_connection;
    GDBusNodeInfo* m_info = nullptr;
    guint m_registration = 0;
    guint m_name = 0;
};

TEST(NRDocumentSharing, TheDesktopShowsTheNotificationAndAClickOpensTheLinkAgain)
{
    // Starts a bus daemon for this test and points the session bus address at it, so the desktop's
    // own notification service is not involved.
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    {
        // A connection separate from the shared session one, so the service and the program talk
        // as two peers on the bus, as they would on a desktop.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus), static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(connection, nullptr);
        {
            FakeNotificationService service(connection);
            // Without this wait the notification could be sent while nobody owns the name yet.
            ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return service.owned; }, 60s));

            ShareProject project;
            project.sharing.notifications = std::make_shared<app::DesktopUserNotificationCenter>();
            // Marks the project as already shared, so the upload starts without the confirmation
            // sheet.
            project.document->config().setValue(app::SharedPrototype, 1);
            project.sharing.toolbarShare();
            ASSERT_TRUE(project.uploadEnded());
            ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !service.shown.empty(); }, 60s));

            const std::string link = project.sink.url() + "/shared/1";
            EXPECT_EQ(service.shown[0].application, "Vorlen Davuve");
            EXPECT_EQ(service.shown[0].summary, "Uploading 'demo' complete");
            EXPECT_EQ(service.shown[0].body, "A link to 'demo' has been copied to your clipboard (click to view).");
            EXPECT_EQ(service.shown[0].actions.at(0), "default");
            // The opening that follows the upload must be on record before the click; otherwise
            // the second line could not be put down to the click.
            ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return project.openStub.opened() == link + "\n"; }, 60s));

            service.click(1);
            ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return project.openStub.opened() == link + "\n" + link + "\n"; }, 60s))
                << project.openStub.opened();
            // Lets go of the notification centre while the service and the bus are still up. The
            // end of this scope then takes the project and the service away before the connection
            // is closed.
            project.sharing.notifications.reset();
        }
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

} // namespace
