#pragma once
// The computer's network services (its enabled Ethernet and Wi-Fi interfaces) and their IPv4
// addresses, and the mirror address built from them: the project's address on the local server
// is on 127.0.0.1, which no phone can reach, so its host is replaced by this computer's address
// on the local network.

#include "platform/foundation/Json.h"
#include "platform/foundation/NetworkInterfaces.h"

#include <string>
#include <vector>

namespace preview {

class NRNetworkUtil {
public:
    // One plain instance; everything here is a class function.
    static NRNetworkUtil& sharedInstance();

    // The enabled Ethernet and Wi-Fi services in the system's interface order, each
    // {"bsdName", "type" ("Ethernet" or "IEEE80211"), "serviceName", "ip"}, where "ip" is the
    // interface's IPv4 address in dotted decimal (the last one listed when it has several) or "".
    static std::vector<foundation::Json> getInterfaces();
    static std::vector<foundation::Json> servicesFromInterfaces(const std::vector<foundation::NetworkInterface>& interfaces);

    // The address of the first service whose "ip" is not empty; empty when none has one.
    static std::string mirrorAddress(const std::vector<foundation::Json>& services);
    // `projectUrl` with its host, when that is the loopback host, replaced by the mirror address;
    // unchanged when there is none. Only the host changes: the same digits in the path or the
    // query stay as they are.
    static std::string mirrorUrl(const std::string& projectUrl, const std::vector<foundation::Json>& services);
    static std::string mirrorUrl(const std::string& projectUrl) { return mirrorUrl(projectUrl, getInterfaces()); }

private:
    NRNetworkUtil() = default;
};

} // namespace preview
