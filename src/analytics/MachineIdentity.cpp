/*
 * Gathers what identifies and describes the computer. Interface addresses are filtered to the
 * six-byte Ethernet kind, joined to the application name and hashed under the token, which gives
 * an id that holds for as long as those inputs do. The system, firmware and screen facts are read
 * separately, and a source that gives nothing leaves a fallback, an empty text or a zero.
 */
#include "analytics/MachineIdentity.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace analytics {

std::map<std::string, std::string> ethernetHardwareAddresses()
{
    std::map<std::string, std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface can have no address at all, so the pointer is tested before its family is
        // read. The AF_PACKET family is what makes the cast to sockaddr_ll below valid.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // The length test also guarantees the six bytes read below.
        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6)
            continue;
        // Six digit pairs, five colons and the closing null: 12 + 5 + 1 = 18.
        char text[18];
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", link->sll_addr[0], link->sll_addr[1],
                      link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
        // A later entry of the same name replaces an earlier one.
        addresses[entry->ifa_name] = text;
    }
    freeifaddrs(list);
    return addresses;
}

std::string deviceDistinctId(const std::string& token, const std::string& applicationName,
                             const std::map<std::string, std::string>& addressesByInterface)
{
    // The map orders names by byte, which puts "Wlan0" before "eth0"; this sort puts "eth0" first.
    // Names that differ only in letter case keep the map's order, so equal input gives an equal
    // id.
    std::vector<std::pair<std::string, std::string>> ordered(addressesByInterface.begin(), addressesByInterface.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return g_ascii_strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
    });
    // No separator goes between the parts. Changing the order, the joining or the letter case
    // would change the ids of existing users.
    std::string device = applicationName;
    for (const auto& [name, address] : ordered)
        device += address;

    GHmac* hmac = g_hmac_new(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(token.data()), token.size());
    g_hmac_update(hmac, reinterpret_cast<const guchar*>(device.data()), static_cast<gssize>(device.size()));
    guint8 digest[20];
    // Goes in as the room in the buffer and comes back as the bytes written, 20 for SHA-1.
    gsize length = sizeof digest;
    g_hmac_get_digest(hmac, digest, &length);
    g_hmac_unref(hmac);
    std::string id;
    char hex[3];
    for (gsize i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        id += hex;
    }
    return id;
}

namespace {
std::string firstLineOf(const char* path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    // A file that cannot be opened leaves the line empty, and the caller gets empty text.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::string osReleaseName()
{
    std::ifstream file("/etc/os-release");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string value = line.substr(12);
        // The size test keeps a lone quote from being taken as both ends of a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "Linux";
}
} // namespace

MachineFacts machineFacts()
{
    MachineFacts facts;
    // Zeroed first, so that a failed uname leaves empty texts to read below.
    utsname system {};
    uname(&system);
    facts.osVersion = osReleaseName() + ", kernel " + system.release;
    facts.manufacturer = firstLineOf("/sys/class/dmi/id/sys_vendor");
    facts.model = firstLineOf("/sys/class/dmi/id/product_name");
    if (facts.model.empty())
        facts.model = system.machine;
    if (GdkDisplay* display = gdk_display_get_default()) {
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        // GTK may name no primary monitor, as on Wayland; the first one then stands in.
        if (!monitor && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        if (monitor) {
            GdkRectangle geometry;
            gdk_monitor_get_geometry(monitor, &geometry);
            facts.screenWidth = geometry.width;
            facts.screenHeight = geometry.height;
        }
    }
    return facts;
}

} // namespace analytics
