#pragma once
// Whether the event service's host can be reached, and whether directly (on a link of this
// machine, not through a gateway), checked at once and again whenever the system reports a change
// of the network (GNetworkMonitor). The check resolves the host name and looks up its route, so it
// blocks: it runs wherever the caller's `schedule` puts it (the event client's serial queue).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace analytics {

class Reachability {
public:
    using Report = std::function<void(bool reachable, bool direct)>;
    using Schedule = std::function<void(std::function<void()>)>;

    // Watches `host`; `report` runs through `schedule` after every check. Made on the main thread,
    // whose loop delivers the network monitor's signal. Null for an empty host.
    static std::unique_ptr<Reachability> create(const std::string& host, Schedule schedule, Report report);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Resolves `host` and answers {reachable, direct}; blocks.
    static std::pair<bool, bool> check(const std::string& host);

    // For an IPv4 address (host byte order) and the text of /proc/net/route: whether the best
    // route is direct (no gateway); none when no route leads there.
    static std::optional<bool> routeIsDirect(const std::string& routeTable, std::uint32_t address);

    struct Watch;

private:
    Reachability() = default;

    std::shared_ptr<Watch> m_watch;
    unsigned long m_handler = 0;
};

// The host of an http or https address, or empty.
std::string hostOfURL(const std::string& url);

} // namespace analytics
