#pragma once
// What the event client tells about the machine: the hardware addresses its default user id is
// made from, and the system, model and screen facts sent with every event.

#include <map>
#include <string>

namespace analytics {

// Interface name to hardware address ("%02x:%02x:…", lower case) of every interface with an
// Ethernet-type link (Wi-Fi included, as the kernel gives it that link type), read from the
// packet-level (AF_PACKET) entries of the interface list. Empty when the list cannot be read.
std::map<std::string, std::string> ethernetHardwareAddresses();

// The device id: HMAC-SHA1, keyed with the token's UTF-8 bytes, over the application name followed
// directly by the addresses in the order of their interface names compared case-insensitively,
// written as 40 upper-case hex digits.
std::string deviceDistinctId(const std::string& token, const std::string& applicationName,
                             const std::map<std::string, std::string>& addressesByInterface);

struct MachineFacts {
    // "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64": the system as people read it.
    std::string osVersion;
    // The board vendor and product the firmware reports, or empty and the processor architecture.
    std::string manufacturer;
    std::string model;
    // The primary monitor's size in points; 0 without a display.
    long screenWidth = 0;
    long screenHeight = 0;
};

// Read once per call; the screen only when GTK has a display open.
MachineFacts machineFacts();

} // namespace analytics
