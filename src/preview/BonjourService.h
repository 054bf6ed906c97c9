#pragma once
// Announces the preview server on the local network, so that viewers there can find it: a DNS-SD
// service of type "_vorlenstudio._tcp." under the computer's name at the server's port, published
// through the Avahi daemon, with the daemon's events taken on the main loop.
//
// Where no daemon can be reached this is logged once and nothing else happens: the server works
// without it. A daemon that starts later (or restarts) gets the service then. When the name is
// taken on the network, Avahi's next alternative name ("name #2") is used instead. The service is
// withdrawn when this object goes.

#include <functional>
#include <memory>
#include <string>

namespace preview {

class BonjourService {
public:
    enum class State {
        // `publish` has not been called.
        Unpublished,
        // A system bus but no daemon on it: the service is published once a daemon appears.
        WaitingForDaemon,
        // The daemon has the service and is making sure its name is not taken.
        Registering,
        Published,
        // No daemon can be reached, or it refused the service.
        Failed,
    };

    static constexpr const char* kServiceType = "_vorlenstudio._tcp.";

    BonjourService(std::string name, int port);
    ~BonjourService();

    BonjourService(const BonjourService&) = delete;
    BonjourService& operator=(const BonjourService&) = delete;

    // Starts publishing; returns at once. Called once; later calls do nothing.
    void publish();

    State state() const { return m_state; }
    // The name published: the one given, or an alternative after a collision on the network.
    const std::string& name() const { return m_name; }
    int port() const { return m_port; }

    // Runs on the main thread after each change of `state`.
    std::function<void(State)> stateDidChange;

    // The computer's name as the network shows it.
    static std::string computerName();

    struct Avahi;

private:
    friend struct Avahi;
    void setState(State state);
    void logOnce(const std::string& message);

    std::string m_name;
    int m_port;
    State m_state = State::Unpublished;
    bool m_logged = false;
    std::unique_ptr<Avahi> m_avahi;
};

} // namespace preview
