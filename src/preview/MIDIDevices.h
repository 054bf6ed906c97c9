#pragma once
// What the MIDI system offers: devices (each with entities holding sources and destinations) and
// endpoints that belong to no device ("virtual" ones, made by programs). `availableDevices` turns
// one such list into the devices a user picks from: the system's devices, then one device for each
// virtual source and destination that belong together by name, then one for each left alone.
// Pure values and functions; no MIDI system is touched here.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

struct MIDIEndpoint {
    enum class Kind { Source, Destination };
    // As the MIDI system names it; also how it is found again.
    std::string name;
    Kind kind = Kind::Source;

    bool operator==(const MIDIEndpoint&) const = default;
};

struct MIDIEntity {
    std::vector<MIDIEndpoint> sources;
    std::vector<MIDIEndpoint> destinations;

    bool operator==(const MIDIEntity&) const = default;
};

struct MIDIDevice {
    std::string name;
    std::vector<MIDIEntity> entities;
    // Made here of virtual endpoints rather than offered by the system as a device.
    bool isVirtual = false;

    // The sources of every entity, in order.
    std::vector<MIDIEndpoint> sources() const;
    bool operator==(const MIDIDevice&) const = default;
};

struct MIDIDeviceList {
    std::vector<MIDIDevice> devices;
    std::vector<MIDIEndpoint> virtualSources;
    std::vector<MIDIEndpoint> virtualDestinations;
};

// The system's devices, followed by devices made of the virtual endpoints that are not already
// part of one of them: a source and a destination whose names, without their last word, are
// equal make one device named by those words; every other virtual endpoint makes a device of its
// own, named as it is. A name of a single word has nothing left to compare and pairs with nothing.
std::vector<MIDIDevice> availableDevices(const MIDIDeviceList& list);

// The words of `name` without its last, joined with single blanks ("" for one word or none).
std::string pairingName(const std::string& name);

// One MIDI message as it arrived.
struct MIDICommand {
    // Seconds since the previous message of the same connection (0 for the first).
    double timestamp = 0;
    std::vector<uint8_t> bytes;

    // "noteOn", "noteOff", "controlChange", "programChange", "pitchWheel", "polyphonicAftertouch",
    // "channelAftertouch", "systemExclusive", "system", or "" for no status byte.
    std::string commandType() const;
    // 1 to 16 for channel messages, 0 otherwise.
    int channel() const;
    // {"commandType", "channel", "bytes", "timestamp"}, and "note" and "velocity" for notes.
    foundation::Json toJson() const;
};

} // namespace preview
