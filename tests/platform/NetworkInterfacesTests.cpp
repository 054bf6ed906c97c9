/*
 * Checks the listing of network interfaces against the running system and the choice of their kind
 * against a made-up folder tree. The addresses are compared with what the ip command prints, and
 * the loopback interface is looked up by name. The kind is tested apart from the machine's
 * hardware, because the function takes the root folder to look in as an argument.
 */
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NetworkInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

using foundation::NetworkInterfaceKind;
namespace fs = std::filesystem;

namespace {

// The (interface, address) pairs that `ip -4 -o addr` prints, one line per address.
std::vector<std::pair<std::string, std::string>> addressesFromIpCommand()
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Error output is thrown away, so a system without the command gives empty text and therefore
    // no pairs, which the caller takes as the sign to skip.
    FILE* pipe = popen("ip -4 -o addr 2>/dev/null", "r");
    if (!pipe)
        return pairs;
    std::string text;
    char buffer[4096];
    while (size_t count = fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, count);
    pclose(pipe);
    // "2: eth0    inet 192.0.2.2/24 brd … scope global eth0\ …"; an interface name may carry "@peer".
    static const std::regex line(R"(^\d+:\s+([^\s@]+)(?:@\S+)?\s+inet\s+(\d+\.\d+\.\d+\.\d+)/)");
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);) {
        std::smatch match;
        if (std::regex_search(each, match, line))
            pairs.emplace_back(match[1], match[2]);
    }
    return pairs;
}

} // namespace

TEST(NetworkInterfaces, ListsTheSameIpv4AddressesAsTheIpCommand)
{
    auto expected = addressesFromIpCommand();
    if (expected.empty())
        GTEST_SKIP() << "the ip command is not available";
    std::vector<std::pair<std::string, std::string>> listed;
    for (const foundation::NetworkInterface& interface : foundation::networkInterfaces())
        for (const std::string& address : interface.ipv4Addresses)
            listed.emplace_back(interface.name, address);
    // Neither side promises an order, so both are sorted. Duplicates stay in, so an address listed
    // twice on one side only still fails.
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
}

TEST(NetworkInterfaces, LoopbackIsListedUpAndIsNeitherEthernetNorWiFi)
{
    auto interfaces = foundation::networkInterfaces();
    auto loopback = std::find_if(interfaces.begin(), interfaces.end(), [](const auto& item) { return item.name == "lo"; });
    ASSERT_NE(loopback, interfaces.end());
    EXPECT_TRUE(loopback->up);
    EXPECT_EQ(loopback->kind, NetworkInterfaceKind::Other);
    EXPECT_NE(std::find(loopback->ipv4Addresses.begin(), loopback->ipv4Addresses.end(), "127.0.0.1"), loopback->ipv4Addresses.end());
}

TEST(NetworkInterfaces, KindIsReadFromTheLinkTypeAndItsEntries)
{
    auto made = foundation::FileManager::makeUniqueTemporaryDirectory("vorlen-sysfs");
    ASSERT_TRUE(made.has_value());
    const fs::path root = *made;
    struct Case {
        const char* name;
        const char* type; // nullptr: no "type" file
        std::vector<const char*> entries;
        NetworkInterfaceKind kind;
    };
    // Type 1 alone is not enough: it takes a "device" entry to be Ethernet, and "wireless" or
    // "phy80211" turns it into WiFi even with "device" present. Another type, or no type file,
    // gives Other whatever the entries are.
    const std::vector<Case> cases {
        { "lo", "772", {}, NetworkInterfaceKind::Other },
        { "wlan0", "1", { "wireless", "device" }, NetworkInterfaceKind::WiFi },
        { "wlp2s0", "1", { "phy80211", "device" }, NetworkInterfaceKind::WiFi },
        { "eth0", "1", { "device" }, NetworkInterfaceKind::Ethernet },
        { "docker0", "1", { "bridge" }, NetworkInterfaceKind::Other },
        { "veth12ab", "1", {}, NetworkInterfaceKind::Other },
        { "tun0", "65534", { "device" }, NetworkInterfaceKind::Other },
        { "odd", nullptr, { "device" }, NetworkInterfaceKind::Other },
        { "missing", "", {}, NetworkInterfaceKind::Other },
    };
    for (const Case& item : cases) {
        // This case gets no folder at all, so it covers an interface name that the tree does not
        // know.
        if (std::string(item.name) == "missing")
            continue;
        fs::create_directories(root / item.name);
        if (item.type)
            std::ofstream(root / item.name / "type") << item.type << "\n";
        for (const char* entry : item.entries)
            fs::create_directories(root / item.name / entry);
    }
    for (const Case& item : cases)
        EXPECT_EQ(foundation::networkInterfaceKind(item.name, root), item.kind) << item.name;
    // A name that would leave the folder is never looked up.
    fs::create_directories(root / "inner");
    std::ofstream(root / "inner" / "type") << "1\n";
    fs::create_directories(root / "inner" / "device");
    // The path leads back to root/inner, which has type 1 and a "device" entry and would count as
    // Ethernet if it were followed. Other therefore shows that the name was refused, not that
    // nothing was found there.
    EXPECT_EQ(foundation::networkInterfaceKind("../" + root.filename().string() + "/inner", root), NetworkInterfaceKind::Other);
    EXPECT_EQ(foundation::networkInterfaceKind("", root), NetworkInterfaceKind::Other);
    fs::remove_all(root);
}
