/*
 * Sends notifications over the session bus and routes clicks back to the application. The
 * constructor connects and subscribes to two signals; deliver sends an asynchronous Notify call,
 * whose reply brings the id under which the activation argument is stored. A later ActionInvoked
 * looks that id up and calls the handler, and NotificationClosed forgets it. Callbacks share the
 * State through weak pointers, so one that runs after the owner is gone does nothing.
 */
#include "platform/foundation/DesktopNotifications.h"

#include "platform/foundation/Log.h"

#include <gio/gio.h>

namespace foundation {

namespace {
constexpr const char* kNotificationsLogDomain = "DesktopNotifications";
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
}

struct DesktopNotifications::State {
    std::string applicationName;
    std::function<void(const std::string&)> activated;
    GDBusConnection* bus = nullptr;
    guint actionSubscription = 0;
    guint closedSubscription = 0;
    // The notifications shown and not yet closed, by the service's id.
    std::map<guint32, std::string> arguments;

    // Unsubscribing needs the connection, so it comes before the reference is given up. Without a
    // bus there were no subscriptions to end.
    ~State()
    {
        if (bus) {
            g_dbus_connection_signal_unsubscribe(bus, actionSubscription);
            g_dbus_connection_signal_unsubscribe(bus, closedSubscription);
            g_object_unref(bus);
        }
    }
};

namespace {

// Signal handlers hold the state weakly: a signal may still be on its way when the owner goes.
using WeakState = std::weak_ptr<DesktopNotifications::State>;

void actionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
{
    // The locked pointer keeps the state, and the handler stored in it, alive until this function
    // returns, even if the handler destroys the DesktopNotifications object.
    auto state = static_cast<WeakState*>(data)->lock();
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
        return;
    guint32 id = 0;
    const gchar* action = nullptr;
    // "&s" borrows the string from `parameters`, so it is not freed here.
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto found = state->arguments.find(id);
    // The subscription does not filter by id, so an id that is not in the map is ignored, as is an
    // action other than the default one.
    if (found == state->arguments.end() || std::string(action) != "default")
        return;
    // The notification stays listed until the service says it is closed: a second click on it
    // is handed over again.
    const std::string argument = found->second;
    if (state->activated)
        state->activated(argument);
}

void notificationClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
{
    auto state = static_cast<WeakState*>(data)->lock();
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
        return;
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // Erasing an id that is not in the map does nothing, so signals about other notifications are
    // harmless.
    state->arguments.erase(id);
}

void deleteWeakState(gpointer data) { delete static_cast<WeakState*>(data); }

} // namespace

DesktopNotifications::DesktopNotifications(std::string applicationName, std::function<void(const std::string&)> activated)
    : m_state(std::make_shared<State>())
{
    m_state->applicationName = std::move(applicationName);
    m_state->activated = std::move(activated);
    GError* error = nullptr;
    // Waits for the connection and returns a reference that ~State releases. On failure `bus`
    // stays null, which deliver checks.
    m_state->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!m_state->bus) {
        logMessage(kNotificationsLogDomain, LogLevelWarning, "No session bus (%s); notifications are not shown", error ? error->message : "unknown error");
        g_clear_error(&error);
        return;
    }
    // GDBus delivers signals in the thread-default main context of the thread that subscribes,
    // hence the rule about the main thread. Each subscription owns its own WeakState, which
    // deleteWeakState frees once GDBus has finished with it; sharing one would free it twice.
    m_state->actionSubscription = g_dbus_connection_signal_subscribe(m_state->bus, kService, kInterface, "ActionInvoked", kPath, nullptr,
                                                                     G_DBUS_SIGNAL_FLAGS_NONE, &actionInvoked, new WeakState(m_state), &deleteWeakState);
    m_state->closedSubscription = g_dbus_connection_signal_subscribe(m_state->bus, kService, kInterface, "NotificationClosed", kPath, nullptr,
                                                                     G_DBUS_SIGNAL_FLAGS_NONE, &notificationClosed, new WeakState(m_state), &deleteWeakState);
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::deliver(const Content& content)
{
    if (!m_state->bus)
        return;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions are listed as pairs of key and label. The key "default" is what actionInvoked
    // compares with.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "View");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (content.playsDefaultSound)
        g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
    // The id 0 asks for a new notification instead of replacing one, and -1 leaves the display
    // time to the service. g_variant_new consumes both builders, and the call below takes over the
    // floating result, so nothing is released here.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", m_state->applicationName.c_str(), 0u, "", content.title.c_str(),
                                         content.body.c_str(), &actions, &hints, -1);

    // Carries its own copy of the argument, because `content` may be gone when the reply arrives.
    struct Pending {
        WeakState state;
        std::string argument;
    };
    auto* pending = new Pending { m_state, content.activationArgument };
    // The call waits at most 10000 milliseconds. Since "(u)" is given as the reply type, a reply
    // of another shape arrives as an error, and the unpacking below can rely on it.
    g_dbus_connection_call(m_state->bus, kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                           10000, nullptr,
                           [](GObject* source, GAsyncResult* result, gpointer data) {
                               // Takes ownership back from the raw pointer, so the record is freed
                               // on the error path too.
                               std::unique_ptr<Pending> call(static_cast<Pending*>(data));
                               GError* error = nullptr;
                               GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                               if (!reply) {
                                   logMessage(kNotificationsLogDomain, LogLevelWarning, "A notification was not shown (%s)", error ? error->message : "unknown error");
                                   g_clear_error(&error);
                                   return;
                               }
                               guint32 id = 0;
                               g_variant_get(reply, "(u)", &id);
                               g_variant_unref(reply);
                               // With a reply of 7, arguments[7] holds this argument, and
                               // ActionInvoked (7, "default") hands it to the handler. If the
                               // service reuses an id, the newer argument replaces the older.
                               if (auto state = call->state.lock())
                                   state->arguments[id] = call->argument;
                           },
                           pending);
}

} // namespace foundation
