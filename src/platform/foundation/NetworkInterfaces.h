#pragma once
// The computer's network interfaces and their IPv4 addresses, read from getifaddrs and told
// apart (Ethernet, Wi-Fi, others) through /sys/class/net.

#include <filesystem>
#include <string>
#include <vector>

namespace foundation {

enum class NetworkInterfaceKind {
    Ethernet, // a physical wired interface
    WiFi,     // a wireless interface
    Other,    // loopback, bridges, tunnels, virtual pairs and anything else
};

struct NetworkInterface {
    std::string name;
    NetworkInterfaceKind kind = NetworkInterfaceKind::Other;
    // Administratively up (enabled).
    bool up = false;
    // Its IPv4 addresses in dotted decimal, in the order the system lists them.
    std::vector<std::string> ipv4Addresses;
};

// Every interface, with or without an address, in the system's order (by interface index).
std::vector<NetworkInterface> networkInterfaces();

// How the interface named `name` is attached, judged from its folder in `sysClassNet`: an
// Ethernet-type link (type 1) with a "wireless" or "phy80211" entry is Wi-Fi; one backed by a
// device (a "device" link) is Ethernet; virtual links (bridges, container pairs) are Other.
NetworkInterfaceKind networkInterfaceKind(const std::string& name,
                                          const std::filesystem::path& sysClassNet = "/sys/class/net");

} // namespace foundation
