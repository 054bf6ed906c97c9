/*
 * Turns the machine's network interfaces into JSON service records and picks from them the address
 * for a project's mirror URL. The order of the interfaces is kept and matters, because the first
 * record with an address wins.
 */
#include "preview/NRNetworkUtil.h"

#include "app/NRDocumentActions.h"

#include <string_view>

namespace preview {

using foundation::Json;
using foundation::NetworkInterfaceKind;

NRNetworkUtil& NRNetworkUtil::sharedInstance()
{
    static NRNetworkUtil instance;
    return instance;
}

std::vector<Json> NRNetworkUtil::servicesFromInterfaces(const std::vector<foundation::NetworkInterface>& interfaces)
{
    std::vector<Json> services;
    for (const foundation::NetworkInterface& interface : interfaces) {
        if (!interface.up)
            continue;
        const char* type = nullptr;
        const char* kindName = nullptr;
        switch (interface.kind) {
        case NetworkInterfaceKind::Ethernet:
            type = "Ethernet";
            kindName = "Ethernet";
            break;
        case NetworkInterfaceKind::WiFi:
            type = "IEEE80211";
            kindName = "Wi-Fi";
            break;
        case NetworkInterfaceKind::Other:
            // Continues the loop over the interfaces, so `type` and `kindName` are set whenever a
            // record is built.
            continue;
        }
        // The last IPv4 address is the one taken. An interface "eth0" with addresses A and B
        // becomes "Ethernet (eth0)" with B; without any address it is still listed, with an empty
        // "ip".
        services.push_back(Json {
            { "bsdName", interface.name },
            { "type", type },
            { "serviceName", std::string(kindName) + " (" + interface.name + ")" },
            { "ip", interface.ipv4Addresses.empty() ? std::string() : interface.ipv4Addresses.back() },
        });
    }
    return services;
}

std::vector<Json> NRNetworkUtil::getInterfaces() { return servicesFromInterfaces(foundation::networkInterfaces()); }

std::string NRNetworkUtil::mirrorAddress(const std::vector<Json>& services)
{
    // Records whose "ip" is absent, empty or no string are passed over: of "", B and C, B is
    // returned. If none is left the result is empty, and mirrorUrl passes that on as it is.
    for (const Json& service : services)
        if (const Json* ip = foundation::member(service, "ip"); ip && ip->is_string() && !ip->get<std::string>().empty())
            return ip->get<std::string>();
    return {};
}

std::string NRNetworkUtil::mirrorUrl(const std::string& projectUrl, const std::vector<Json>& services)
{
    return app::actions::serverUrl(projectUrl, { mirrorAddress(services) });
}

} // namespace preview
