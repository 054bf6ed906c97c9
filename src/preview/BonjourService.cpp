/*
 * Publishes one named service at a port through the Avahi daemon and turns the daemon's events
 * into `State` changes. `publish` creates the connection object and connects it; after that
 * `clientDidChange` and `groupDidChange` drive the work as Avahi calls them. A running daemon
 * leads to `addService`, which fills and commits the entry group, and the group's own report then
 * settles the outcome: published, tried again under another name, or failed. The connection keeps
 * its results in the owning service: the current name, the state and the flag for the single log
 * message. When the daemon disconnects, client and group are discarded and made again under the
 * name last used.
 */
#include "preview/BonjourService.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/Log.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-glib/glib-watch.h>
#include <glib.h>

namespace preview {

namespace {

constexpr const char* kBonjourLogDomain = "server";

// Avahi names types without the final dot of the DNS name.
std::string avahiType()
{
    std::string type = BonjourService::kServiceType;
    // "_vorlenstudio._tcp." becomes "_vorlenstudio._tcp"; a type without the final dot passes
    // unchanged.
    if (!type.empty() && type.back() == '.')
        type.pop_back();
    return type;
}

} // namespace

// The daemon connection. Avahi calls back from the main loop (through its GLib poll), also from
// inside avahi_client_new, before the client pointer is stored.
struct BonjourService::Avahi {
    BonjourService& owner;
    AvahiGLibPoll* poll = nullptr;
    // Still null during callbacks made inside `avahi_client_new`, so the callbacks work with the
    // client pointer Avahi hands them.
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    // Lets a delayed reconnection find out whether this connection still exists.
    foundation::Lifetime lifetime;

    explicit Avahi(BonjourService& service)
        : owner(service)
        , poll(avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT))
    {
    }

    ~Avahi()
    {
        // The client goes first because it still uses the poll.
        disconnect();
        if (poll)
            avahi_glib_poll_free(poll);
    }

    void connect()
    {
        int error = 0;
        // NO_FAIL: on a bus without the daemon the client waits for one instead of failing.
        client = avahi_client_new(avahi_glib_poll_get(poll), AVAHI_CLIENT_NO_FAIL, &Avahi::clientChanged, this, &error);
        if (!client) {
            owner.logOnce(std::string("The preview server is not announced on the network: no Avahi daemon can be reached (") + avahi_strerror(error) + ")");
            owner.setState(State::Failed);
        }
    }

    void disconnect()
    {
        // Freeing the client frees its group too, and withdraws the service.
        if (client)
            avahi_client_free(client);
        // Cleared so that a second call frees nothing twice, and so that `addService` makes a new
        // group for the next client instead of using the freed one.
        client = nullptr;
        group = nullptr;
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* data)
    {
        static_cast<Avahi*>(data)->clientDidChange(client, state);
    }

    void clientDidChange(AvahiClient* changed, AvahiClientState state)
    {
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            addService(changed);
            return;
        case AVAHI_CLIENT_S_REGISTERING:
        // Resetting empties the group but keeps it, so the next running report gets past the empty
        // check in `addService` and adds the service again.
        case AVAHI_CLIENT_S_COLLISION:
            // The daemon's own host name is being (re)established: the service waits for it.
            if (group)
                avahi_entry_group_reset(group);
            owner.setState(State::Registering);
            return;
        case AVAHI_CLIENT_CONNECTING:
            owner.logOnce("The preview server is not announced on the network yet: no Avahi daemon is running; it is announced once one starts");
            owner.setState(State::WaitingForDaemon);
            return;
        case AVAHI_CLIENT_FAILURE:
            if (avahi_client_errno(changed) == AVAHI_ERR_DISCONNECTED) {
                // The daemon went away: a new client waits for the next one. Not from inside the
                // old client's own report.
                foundation::LifetimeHandle alive = lifetime.handle();
                dispatch::mainQueue().async([this, alive] {
                    if (alive.expired())
                        return;
                    disconnect();
                    connect();
                });
                owner.setState(State::WaitingForDaemon);
                return;
            }
            // Any other failure is final: no reconnection is queued, and the state stays failed.
            owner.logOnce(std::string("The preview server is not announced on the network: ") + avahi_strerror(avahi_client_errno(changed)));
            owner.setState(State::Failed);
            return;
        }
    }

    void addService(AvahiClient* running)
    {
        if (!group)
            group = avahi_entry_group_new(running, &Avahi::groupChanged, this);
        if (!group) {
            owner.logOnce(std::string("The preview server is not announced on the network: ") + avahi_strerror(avahi_client_errno(running)));
            owner.setState(State::Failed);
            return;
        }
        // A group that already holds the service is left alone, so a repeated running report does
        // not add it twice.
        if (!avahi_entry_group_is_empty(group))
            return;
        // Each pass tries one name. A collision reported here comes straight from the add call,
        // before anything is committed, so the group needs no reset: "name" is refused, "name #2"
        // is tried next, and so on until a name is accepted or another error ends the loop.
        for (;;) {
            // Unspecified interface and protocol announce on all of them; the null domain and host
            // leave both to the daemon, and the last null ends an empty list of TXT records.
            const int added = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), owner.m_name.c_str(),
                                                            avahiType().c_str(), nullptr, nullptr, static_cast<uint16_t>(owner.m_port), nullptr);
            if (added == AVAHI_ERR_COLLISION) {
                takeAlternativeName();
                continue;
            }
            // The commit is attempted only if the add succeeded. The message below therefore takes
            // the add's own error code when that is negative, and otherwise the client's last
            // error.
            if (added < 0 || avahi_entry_group_commit(group) < 0) {
                owner.logOnce(std::string("The preview server is not announced on the network: ") + avahi_strerror(added < 0 ? added : avahi_client_errno(running)));
                owner.setState(State::Failed);
                return;
            }
            owner.setState(State::Registering);
            return;
        }
    }

    void takeAlternativeName()
    {
        // Avahi allocates this string, so it is copied into the owner's name and then released
        // with `avahi_free`. The log call comes before the assignment because it shows both names.
        char* alternative = avahi_alternative_service_name(owner.m_name.c_str());
        foundation::logMessage(kBonjourLogDomain, foundation::LogLevelMessage, "The name \"%s\" is taken on the network; the preview server is announced as \"%s\"",
                               owner.m_name.c_str(), alternative);
        owner.m_name = alternative;
        avahi_free(alternative);
    }

    static void groupChanged(AvahiEntryGroup* changed, AvahiEntryGroupState state, void* data)
    {
        static_cast<Avahi*>(data)->groupDidChange(changed, state);
    }

    void groupDidChange(AvahiEntryGroup* changed, AvahiEntryGroupState state)
    {
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            foundation::logMessage(kBonjourLogDomain, foundation::LogLevelMessage, "The preview server is announced on the network as \"%s\" (%s) on port %d",
                                   owner.m_name.c_str(), BonjourService::kServiceType, owner.m_port);
            owner.setState(State::Published);
            return;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Here the clash was found on the network after the commit. The group still holds the
            // entry under the old name, so it must be reset before `addService` will fill it
            // again.
            takeAlternativeName();
            avahi_entry_group_reset(changed);
            addService(avahi_entry_group_get_client(changed));
            return;
        case AVAHI_ENTRY_GROUP_FAILURE:
            owner.logOnce(std::string("The preview server is not announced on the network: ")
                          + avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(changed))));
            owner.setState(State::Failed);
            return;
        // `addService` sets the registering state itself, so these reports add nothing.
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            return;
        }
    }
};

BonjourService::BonjourService(std::string name, int port)
    : m_name(std::move(name))
    , m_port(port)
{
}

// Defined here, where `Avahi` is a complete type, as its `unique_ptr` requires. Being the last
// member declared, the connection is destroyed before the name and state it refers to.
BonjourService::~BonjourService() = default;

void BonjourService::publish()
{
    // The connection is kept even after a failure, so calling again does not retry.
    if (m_avahi)
        return;
    // Stored before connecting, because a state handler may run inside `connect`; if it calls
    // `publish`, it finds the connection and returns.
    m_avahi = std::make_unique<Avahi>(*this);
    m_avahi->connect();
}

void BonjourService::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    // The handler runs from a copy, so it may replace `stateDidChange` while running. The state is
    // stored first, so `state` already gives the new value.
    if (auto handler = stateDidChange)
        handler(state);
}

void BonjourService::logOnce(const std::string& message)
{
    // One flag covers every message: after the notice about waiting for a daemon, a later failure
    // shows only in the state.
    if (m_logged)
        return;
    m_logged = true;
    // Passed as an argument, so a percent sign in the message is not read as a format.
    foundation::logMessage(kBonjourLogDomain, foundation::LogLevelMessage, "%s", message.c_str());
}

std::string BonjourService::computerName()
{
    const char* name = g_get_host_name();
    return name && *name ? name : "localhost";
}

} // namespace preview
