// Opening and revealing through the desktop: xdg-open is a stub on PATH that writes down its
// arguments; the file manager is a service of our own on a private session bus.

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Workspace.h"
#include "support/LogRecorder.h"
#include "support/Waiting.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using foundation::Workspace;
namespace fs = std::filesystem;

namespace {

// An environment variable set for the fixture's life.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        // The value is copied at once, because the setenv below may invalidate the pointer getenv
        // returned. An empty optional means the variable was not set, which is different from
        // being set to an empty string.
        if (const char* old = std::getenv(name))
            m_saved = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        // A variable that did not exist before is removed again, not left behind as an empty one.
        // Two objects for the same name must be destroyed in reverse order, or the older value is
        // lost.
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the callers here pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_saved;
};

// A folder with an "xdg-open" that writes each argument it gets on a line of "opened.txt".
struct OpenStub {
    fs::path folder = foundation::FileManager::makeUniqueTemporaryDirectory("vorlen-workspace-test").value_or("/tmp");
    fs::path log = folder / "opened.txt";
    // The stub's bin folder comes first, so its xdg-open is found before an installed one, while
    // the system folders stay reachable. This member must follow folder, since members are
    // initialized in declaration order.
    ScopedEnvironment path { "PATH", (folder / "bin").string() + ":/usr/bin:/bin" };

    OpenStub()
    {
        fs::create_directories(folder / "bin");
        // Each argument ends in a newline, so an address split at its space would show up as two
        // lines. The script appends, so a second call adds to the log. The temporary stream is
        // closed at the end of this statement, before chmod runs.
        std::ofstream(folder / "bin" / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string() << "'; done\n";
        ::chmod((folder / "bin" / "xdg-open").c_str(), 0755);
    }
    ~OpenStub()
    {
        // The overload taking an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // What the stub was given, once it has written a whole line (the shell creates the file
    // before printf writes into it, so its existence alone says nothing).
    std::string opened()
    {
        std::string text;
        // The result of the wait is dropped: after 20 seconds whatever was read is returned, empty
        // or partial, and the caller's comparison fails on it.
        dispatch::runMainLoopUntil([&] {
            text = foundation::FileManager::readFile(log).value_or("");
            return !text.empty() && text.back() == '\n';
        }, 20s);
        return text;
    }
};

TEST(Workspace, OpenHandsTheAddressToXdgOpenAsOneArgument)
{
    // The addresses carry spaces, quotes, a variable and backquotes, which a shell would split or
    // expand; each must arrive unchanged.
    struct Case {
        std::string given;
        std::string received;
    } cases[] = {
        { "http://127.0.0.1:8000/a b?x=1&y='2'", "http://127.0.0.1:8000/a b?x=1&y='2'" },
        { "/tmp/a folder/$HOME `id`", "/tmp/a folder/$HOME `id`" },
        // Never an option of xdg-open's.
        { "--manual", "./--manual" },
    };
    for (const auto& c : cases) {
        // A new stub for each case starts with an empty log, so earlier addresses cannot mix into
        // the comparison.
        OpenStub stub;
        ASSERT_TRUE(Workspace::openURL(c.given));
        EXPECT_EQ(stub.opened(), c.received + "\n");
    }
    OpenStub stub;
    EXPECT_FALSE(Workspace::openURL(""));
    // PATH now names the folder above bin, which holds no xdg-open itself, so the lookup finds
    // nothing.
    ScopedEnvironment nowhere("PATH", stub.folder.string());
    // Recording starts after the empty address was refused, so the list below covers the failed
    // lookup alone.
    testsupport::LogRecorder log("Workspace");
    EXPECT_FALSE(Workspace::openURL("http://example.invalid/"));
    EXPECT_EQ(log.messages(), std::vector<std::string> { "xdg-open was not found; cannot open http://example.invalid/" });
}

TEST(Workspace, RevealOpensTheParentFolderWithoutASessionBus)
{
    OpenStub stub;
    // No socket is ever created at this path, so connecting to the session bus fails.
    ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (stub.folder / "no-bus").string());
    const fs::path item = stub.folder / "demo.vorlen";
    // The item is itself a directory, yet its parent is what must be opened.
    fs::create_directories(item);
    EXPECT_TRUE(Workspace::revealItem(item));
    EXPECT_EQ(stub.opened(), stub.folder.string() + "\n");
}

TEST(Workspace, RevealOpensTheParentFolderWhenNoFileManagerAnswers)
{
    OpenStub stub;
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    // This starts a private daemon and points the session bus address at it. The bus works, but
    // nobody on it owns the file manager's name.
    g_test_dbus_up(bus);
    const fs::path item = stub.folder / "demo.vorlen";
    fs::create_directories(item);
    EXPECT_TRUE(Workspace::revealItem(item));
    EXPECT_EQ(stub.opened(), stub.folder.string() + "\n");
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

// org.freedesktop.FileManager1 on the given connection, recording ShowItems.
class FakeFileManager {
public:
    std::vector<std::string> shown;

    explicit FakeFileManager(GDBusConnection* connection) : m_connection(connection)
    {
        static const char* xml = R"(<node><interface name="org.freedesktop.FileManager1">
            <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup" direction="in"/></method>
            </interface></node>)";
        m_info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = { &FakeFileManager::call, nullptr, nullptr, {} };
        // The object is registered before the name is requested, so a caller that sees the name
        // also finds the object behind it.
        m_registration = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", m_info->interfaces[0], &vtable, this, nullptr, nullptr);
        // The name is granted asynchronously: the callback sets owned only once the main loop
        // runs, which is why the test waits for it.
        m_name = g_bus_own_name_on_connection(connection, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeFileManager*>(data)->owned = true; },
                                              nullptr, this, nullptr);
    }
    ~FakeFileManager()
    {
        g_bus_unown_name(m_name);
        g_dbus_connection_unregister_object(m_connection, m_registration);
        g_dbus_node_info_unref(m_info);
    }
    bool owned = false;

private:
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<FakeFileManager*>(data);
        GVariantIter* uris = nullptr;
        const gchar* startup = nullptr;
        // The array comes back as an allocated iterator that has to be freed below, while the &
        // makes startup a pointer into the message itself.
        g_variant_get(parameters, "(as&s)", &uris, &startup);
        const gchar* uri = nullptr;
        // Each uri is borrowed from the message too; push_back makes the copy that outlives this
        // call.
        while (g_variant_iter_loop(uris, "&s", &uri))
            self->shown.push_back(uri);
        g_variant_iter_free(uris);
        // The method declares no output, so the reply is empty. It still has to be sent, or the
        // caller would wait until its timeout.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection* m_connection;
    GDBusNodeInfo* m_info = nullptr;
    guint m_registration = 0;
    guint m_name = 0;
};

TEST(Workspace, RevealAsksTheFileManagerOnTheSessionBus)
{
    OpenStub stub;
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    {
        // The fake gets a connection of its own. The message bus flag makes it register with the
        // daemon, without which it could not own a name.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus),
                                                                             static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                                             nullptr, nullptr, nullptr);
        ASSERT_NE(connection, nullptr);
        FakeFileManager manager(connection);
        // Without this wait the request could go out before the name has an owner.
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return manager.owned; }, 60s));

        // The space in the folder's name checks the escaping: it must reach the file manager as
        // %20 in a file URI.
        const fs::path item = stub.folder / "a folder" / "demo.vorlen";
        fs::create_directories(item);
        EXPECT_TRUE(Workspace::revealItem(item));
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !manager.shown.empty(); }, 60s));
        // Past the file manager's answer: nothing else is opened.
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_EQ(manager.shown, std::vector<std::string> { "file://" + (stub.folder / "a%20folder" / "demo.vorlen").string() });
        // The stub creates its log on the first argument, so a missing file shows that xdg-open
        // was not run. Calling opened() here would wait out its full 20 seconds.
        EXPECT_FALSE(fs::exists(stub.log));
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

} // namespace
