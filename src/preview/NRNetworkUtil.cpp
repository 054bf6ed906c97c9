#include "preview/NRNetworkUtil.h"

#include <string_view>

namespace preview {

using foundation::Json;
using foundation::NetworkInterfaceKind;

namespace {

// Where the host of an absolute URL ("scheme://[user@]host[:port]/…") lies, or none.
struct HostSpan {
    size_t start = std::string::npos;
    size_t length = 0;
};

HostSpan hostOf(std::string_view url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return {};
    const size_t authorityStart = schemeEnd + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string_view::npos)
        authorityEnd = url.size();
    size_t hostStart = authorityStart;
    if (size_t at = url.substr(authorityStart, authorityEnd - authorityStart).rfind('@'); at != std::string_view::npos)
        hostStart = authorityStart + at + 1;
    size_t hostEnd = authorityEnd;
    if (hostStart < authorityEnd && url[hostStart] != '[') {
        if (size_t colon = url.substr(hostStart, authorityEnd - hostStart).find(':'); colon != std::string_view::npos)
            hostEnd = hostStart + colon;
    }
    return { hostStart, hostEnd - hostStart };
}

bool isLoopbackHost(std::string_view host) { return host == "127.0.0.1" || host == "localhost"; }

} // namespace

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
            continue;
        }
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
    for (const Json& service : services)
        if (const Json* ip = foundation::member(service, "ip"); ip && ip->is_string() && !ip->get<std::string>().empty())
            return ip->get<std::string>();
    return {};
}

std::string NRNetworkUtil::mirrorUrl(const std::string& projectUrl, const std::vector<Json>& services)
{
    const std::string address = mirrorAddress(services);
    const HostSpan host = hostOf(projectUrl);
    if (address.empty() || host.start == std::string::npos || !isLoopbackHost(std::string_view(projectUrl).substr(host.start, host.length)))
        return projectUrl;
    std::string result = projectUrl;
    result.replace(host.start, host.length, address);
    return result;
}

} // namespace preview
