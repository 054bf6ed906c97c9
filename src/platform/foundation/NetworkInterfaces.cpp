/*
 * Builds the interface list in two passes. The system's name index first gives the interfaces and
 * their order; the getifaddrs entries are then merged into that list by name, adding the up flag
 * and the IPv4 addresses. The kind is worked out when a name is first listed, from its folder
 * under sysfs.
 */
#include "platform/foundation/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace foundation {

namespace fs = std::filesystem;

NetworkInterfaceKind networkInterfaceKind(const std::string& name, const fs::path& sysClassNet)
{
    // The name becomes one path component; an empty one, a slash or a dot entry would make the
    // path point somewhere other than an interface's folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return NetworkInterfaceKind::Other;
    const fs::path folder = sysClassNet / name;
    // A file that cannot be opened leaves -1 here and one that does not parse stores 0, so both
    // end as Other.
    int type = -1;
    std::ifstream(folder / "type") >> type;
    constexpr int kEthernetLinkType = 1; // ARPHRD_ETHER, which Wi-Fi links report too
    if (type != kEthernetLinkType)
        return NetworkInterfaceKind::Other;
    std::error_code error;
    // Tested before "device", which a wireless card usually has as well.
    if (fs::exists(folder / "wireless", error) || fs::exists(folder / "phy80211", error))
        return NetworkInterfaceKind::WiFi;
    if (fs::exists(folder / "device", error))
        return NetworkInterfaceKind::Ethernet;
    return NetworkInterfaceKind::Other;
}

std::vector<NetworkInterface> networkInterfaces()
{
    std::vector<NetworkInterface> result;
    if (struct if_nameindex* names = if_nameindex()) {
        for (struct if_nameindex* entry = names; entry->if_index != 0 && entry->if_name; ++entry)
            result.push_back({ entry->if_name, networkInterfaceKind(entry->if_name), false, {} });
        if_freenameindex(names);
    }
    auto find = [&result](const char* name) -> NetworkInterface& {
        auto it = std::find_if(result.begin(), result.end(), [name](const NetworkInterface& item) { return item.name == name; });
        if (it != result.end())
            return *it;
        // An alias label ("eth0:1") has no index of its own: it is listed where it first appears.
        result.push_back({ name, networkInterfaceKind(name), false, {} });
        // The reference holds only until the next push_back, so callers use it before they call
        // find again.
        return result.back();
    };

    struct ifaddrs* addresses = nullptr;
    // On failure the names and kinds gathered so far are still returned, as not up and without
    // addresses.
    if (getifaddrs(&addresses) != 0)
        return result;
    for (struct ifaddrs* entry = addresses; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name)
            continue;
        NetworkInterface& interface = find(entry->ifa_name);
        // An interface has one entry per address, so the flag is gathered over its entries. This
        // comes before the address check, so that an interface without IPv4 is still marked up.
        interface.up = interface.up || (entry->ifa_flags & IFF_UP);
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            interface.ipv4Addresses.push_back(text);
    }
    freeifaddrs(addresses);
    return result;
}

} // namespace foundation
