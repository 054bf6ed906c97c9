/*
 * Checks how network interfaces become service records, and how the loopback host in a mirror
 * address gives way to an address from those records. Tables of made-up interfaces and addresses
 * pin the rules without depending on the machine. The last test then compares the records of the
 * real machine with what the `ip` command prints. Order matters throughout: records keep the order
 * of the interfaces, and the first record with an address supplies the new host.
 */
#include "preview/NRNetworkUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

using foundation::Json;
using foundation::NetworkInterface;
using foundation::NetworkInterfaceKind;
using preview::NRNetworkUtil;

namespace {

// Builds an expected record. The service name is derived from the other two: "wlan0" with type
// "IEEE80211" gives "Wi-Fi (wlan0)", and any other type gives "Ethernet (...)". An interface
// without an address still has the "ip" key, with an empty string.
Json service(const std::string& name, const std::string& type, const std::string& ip)
{
    return Json { { "bsdName", name }, { "type", type }, { "serviceName", (type == "IEEE80211" ? "Wi-Fi (" : "Ethernet (") + name + ")" }, { "ip", ip } };
}

// Each interface's IPv4 addresses as `ip -4 -o addr` prints them, in its order.
std::map<std::string, std::vector<std::string>> addressesFromIpCommand(bool& available)
{
    std::map<std::string, std::vector<std::string>> addresses;
    FILE* pipe = popen("ip -4 -o addr 2>/dev/null", "r");
    available = pipe != nullptr;
    if (!pipe)
        return addresses;
    std::string text;
    char buffer[4096];
    // A count of zero, at the end or on an error, stops the loop. The buffer is not
    // null-terminated, so the count has to be passed on.
    while (size_t count = fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, count);
    // The shell starts even when it cannot find the command, so a valid pipe says little: the exit
    // status and some output decide. `pclose` stands first in the condition so that it runs in
    // either case.
    available = pclose(pipe) == 0 && !text.empty();
    static const std::regex line(R"(^\d+:\s+([^\s@]+)(?:@\S+)?\s+inet\s+(\d+\.\d+\.\d+\.\d+)/)");
    std::istringstream lines(text);
    // Lines that do not match are skipped. An interface printed on several lines collects its
    // addresses in that order, which the comparison with the last one relies on.
    for (std::string each; std::getline(lines, each);)
        if (std::smatch match; std::regex_search(each, match, line))
            addresses[match[1]].push_back(match[2]);
    return addresses;
}

} // namespace

TEST(NRNetworkUtil, ServicesAreTheEnabledEthernetAndWiFiInterfacesInOrder)
{
    struct Case {
        const char* what;
        std::vector<NetworkInterface> interfaces;
        std::vector<Json> services;
    };
    // The result follows the order of the input, not the kind: Wi-Fi comes first in the first case
    // only because it was listed first. The flag drops an interface even when it has an address,
    // while a missing address alone does not.
    const std::vector<Case> cases {
        { "Wi-Fi with an address before Ethernet without",
          { { "wlan0", NetworkInterfaceKind::WiFi, true, { "192.168.1.20" } }, { "eth0", NetworkInterfaceKind::Ethernet, true, {} } },
          { service("wlan0", "IEEE80211", "192.168.1.20"), service("eth0", "Ethernet", "") } },
        { "a disabled Wi-Fi is left out; an enabled Ethernet without an address is listed",
          { { "wlan0", NetworkInterfaceKind::WiFi, false, { "192.168.1.20" } }, { "eth0", NetworkInterfaceKind::Ethernet, true, {} } },
          { service("eth0", "Ethernet", "") } },
        { "loopback, bridges and tunnels are no services, whatever their addresses",
          { { "lo", NetworkInterfaceKind::Other, true, { "127.0.0.1" } }, { "docker0", NetworkInterfaceKind::Other, true, { "172.17.0.1" } },
            { "enp3s0", NetworkInterfaceKind::Ethernet, true, { "10.0.0.7" } } },
          { service("enp3s0", "Ethernet", "10.0.0.7") } },
        { "of several addresses the last one listed wins",
          { { "eth0", NetworkInterfaceKind::Ethernet, true, { "10.0.0.7", "10.0.0.8" } } },
          { service("eth0", "Ethernet", "10.0.0.8") } },
        { "nothing at all", {}, {} },
    };
    for (const Case& item : cases)
        EXPECT_EQ(NRNetworkUtil::servicesFromInterfaces(item.interfaces), item.services) << item.what;
}

TEST(NRNetworkUtil, MirrorUrlReplacesOnlyTheLoopbackHostWithTheFirstAddress)
{
    const std::vector<Json> wifiFirst { service("wlan0", "IEEE80211", "192.168.1.20"), service("eth0", "Ethernet", "10.0.0.7") };
    const std::vector<Json> firstWithout { service("eth0", "Ethernet", ""), service("wlan0", "IEEE80211", "192.168.1.20") };
    const std::vector<Json> noAddress { service("eth0", "Ethernet", "") };
    struct Case {
        const char* what;
        std::string url;
        std::vector<Json> services;
        std::string expected;
    };
    const std::vector<Case> cases {
        { "the first address", "http://127.0.0.1:8421/0123456789abcdef/My%20Project/", wifiFirst,
          "http://192.168.1.20:8421/0123456789abcdef/My%20Project/" },
        { "a service without an address is passed over", "http://127.0.0.1:8421/a/", firstWithout, "http://192.168.1.20:8421/a/" },
        { "the same digits in the path and the query stay", "http://127.0.0.1:8421/0123456789abcdef/127.0.0.1/?from=127.0.0.1", wifiFirst,
          "http://192.168.1.20:8421/0123456789abcdef/127.0.0.1/?from=127.0.0.1" },
        { "no port", "http://127.0.0.1/a", wifiFirst, "http://192.168.1.20/a" },
        { "no path", "http://127.0.0.1:8421", wifiFirst, "http://192.168.1.20:8421" },
        { "localhost is loopback too", "http://localhost:8421/a/", wifiFirst, "http://192.168.1.20:8421/a/" },
        { "no address: unchanged", "http://127.0.0.1:8421/a/", noAddress, "http://127.0.0.1:8421/a/" },
        { "no services: unchanged", "http://127.0.0.1:8421/a/", {}, "http://127.0.0.1:8421/a/" },
        { "another host is not ours to change", "http://127.0.0.2:8421/127.0.0.1/", wifiFirst, "http://127.0.0.2:8421/127.0.0.1/" },
        { "a host that only begins like loopback", "http://127.0.0.1.example:8421/", wifiFirst, "http://127.0.0.1.example:8421/" },
        { "not a URL", "127.0.0.1:8421/a", wifiFirst, "127.0.0.1:8421/a" },
        { "nothing", "", wifiFirst, "" },
    };
    for (const Case& item : cases)
        EXPECT_EQ(NRNetworkUtil::mirrorUrl(item.url, item.services), item.expected) << item.what;
}

// Compared as strings only: nothing is sent to any of these addresses.
TEST(NRNetworkUtil, ServicesAgreeWithTheIpCommand)
{
    bool available = false;
    const auto addresses = addressesFromIpCommand(available);
    if (!available)
        GTEST_SKIP() << "the ip command is not available";
    // Read separately from the command's output, so an address that changes between the two
    // readings makes them differ.
    const std::vector<Json> services = NRNetworkUtil::getInterfaces();
    std::set<std::string> listed;
    for (const Json& record : services) {
        const std::string name = record.at("bsdName");
        listed.insert(name);
        auto found = addresses.find(name);
        // With several addresses the last one counts, as in the table above. An interface that the
        // command did not print has no IPv4 address and is expected to be empty.
        const std::string expected = found == addresses.end() ? std::string() : found->second.back();
        EXPECT_EQ(record.at("ip"), expected) << name;
        EXPECT_TRUE(record.at("type") == "Ethernet" || record.at("type") == "IEEE80211") << record.dump();
    }
    // The loop above cannot notice an interface that is missing from the records, so the check is
    // also made from the other side.
    for (const foundation::NetworkInterface& interface : foundation::networkInterfaces()) {
        if (interface.up && interface.kind != NetworkInterfaceKind::Other) {
            EXPECT_TRUE(listed.count(interface.name)) << interface.name;
        }
    }
    EXPECT_FALSE(listed.count("lo"));
    // `none_of` is true for an empty list, so a machine without services is expected to have no
    // mirror address either.
    EXPECT_EQ(NRNetworkUtil::mirrorAddress(services).empty(), std::none_of(services.begin(), services.end(), [](const Json& record) {
                  return !record.at("ip").get<std::string>().empty();
              }));
}
