/*
 * Watches one host: create connects to the network monitor's signal and starts a first check, and
 * each signal schedules another. A check resolves the name, then looks up IPv4 addresses in the
 * kernel's route table and judges IPv6 ones by loopback or the monitor's general answer. The Watch
 * is shared by the object, the signal handler and pending blocks, so a check already scheduled can
 * still report after the Reachability is destroyed.
 */
#include "analytics/Reachability.h"

#include <gio/gio.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>

namespace analytics {

struct Reachability::Watch {
    std::string host;
    Schedule schedule;
    Report report;
};

namespace {
void runCheck(const std::shared_ptr<Reachability::Watch>& watch)
{
    // The block copies the shared pointer, which keeps the host and the report function alive
    // until it has run.
    watch->schedule([watch] {
        auto [reachable, direct] = Reachability::check(watch->host);
        watch->report(reachable, direct);
    });
}

void networkChanged(GNetworkMonitor*, gboolean, gpointer data)
{
    runCheck(*static_cast<std::shared_ptr<Reachability::Watch>*>(data));
}
} // namespace

std::unique_ptr<Reachability> Reachability::create(const std::string& host, Schedule schedule, Report report)
{
    if (host.empty())
        return nullptr;
    std::unique_ptr<Reachability> reachability(new Reachability);
    reachability->m_watch = std::make_shared<Watch>(Watch { host, std::move(schedule), std::move(report) });
    if (GNetworkMonitor* monitor = g_network_monitor_get_default()) {
        // The handler gets a heap-allocated shared pointer of its own; the destroy callback
        // deletes it when the destructor disconnects the signal.
        reachability->m_handler = g_signal_connect_data(monitor, "network-changed", G_CALLBACK(networkChanged),
                                                        new std::shared_ptr<Watch>(reachability->m_watch),
                                                        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Watch>*>(data); },
                                                        GConnectFlags(0));
    }
    runCheck(reachability->m_watch);
    return reachability;
}

Reachability::~Reachability()
{
    if (m_handler)
        g_signal_handler_disconnect(g_network_monitor_get_default(), m_handler);
}

std::optional<bool> Reachability::routeIsDirect(const std::string& routeTable, std::uint32_t address)
{
    std::istringstream lines(routeTable);
    std::string line;
    std::getline(lines, line); // the header
    std::optional<bool> best;
    // Starts below zero so that a default route, whose mask has length 0, still beats having no
    // route.
    int bestLength = -1;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags, refs, use, metric, mask;
        if (!(fields >> interface >> destination >> gateway >> flags >> refs >> use >> metric >> mask))
            continue;
        try {
            // The kernel writes addresses in network byte order as hex of the in-memory value.
            const std::uint32_t destinationValue = ntohl(static_cast<std::uint32_t>(std::stoul(destination, nullptr, 16)));
            const std::uint32_t maskValue = ntohl(static_cast<std::uint32_t>(std::stoul(mask, nullptr, 16)));
            // Not swapped, as it is only compared with zero.
            const std::uint32_t gatewayValue = static_cast<std::uint32_t>(std::stoul(gateway, nullptr, 16));
            const unsigned flagValue = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
            if (!(flagValue & 0x1) || (address & maskValue) != destinationValue)
                continue;
            const int length = __builtin_popcount(maskValue);
            if (length > bestLength) {
                bestLength = length;
                best = gatewayValue == 0 && !(flagValue & 0x2);
            }
        } catch (const std::exception&) {
            continue;
        }
    }
    return best;
}

std::pair<bool, bool> Reachability::check(const std::string& host)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return { false, false };
    bool reachable = false;
    bool direct = false;
    std::string routes;
    {
        // Read once, so that the addresses are judged by the same table; if it cannot be read, the
        // text is empty and no IPv4 route is found.
        std::ifstream file("/proc/net/route");
        std::ostringstream text;
        text << file.rdbuf();
        routes = text.str();
    }
    for (addrinfo* entry = found; entry && !direct; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            const std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
            // This machine's own addresses are in the local table, not in the main one.
            if ((address >> 24) == 127) {
                reachable = direct = true;
                break;
            }
            // An address without a route leaves the earlier answer as it was. One behind a gateway
            // makes the host reachable, and the loop goes on looking for a direct one.
            if (auto routeDirect = routeIsDirect(routes, address)) {
                reachable = true;
                direct = *routeDirect;
            }
        } else if (entry->ai_family == AF_INET6) {
            // No route is looked up for IPv6, so an address other than loopback never counts as
            // direct.
            const auto* address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
            if (IN6_IS_ADDR_LOOPBACK(address))
                reachable = direct = true;
            else
                reachable = reachable || g_network_monitor_get_network_available(g_network_monitor_get_default());
        }
    }
    freeaddrinfo(found);
    return { reachable, direct };
}

std::string hostOfURL(const std::string& url)
{
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return {};
    const char* host = g_uri_get_host(uri);
    // Copied before the unref, because the host string belongs to the parsed URI.
    std::string text = host ? host : "";
    g_uri_unref(uri);
    return text;
}

} // namespace analytics
