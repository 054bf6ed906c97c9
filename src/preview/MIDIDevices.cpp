/*
 * Turns a snapshot of the MIDI system into the list of devices to pick from, and reads the type,
 * channel and note data out of raw messages. Virtual endpoints pass through three stages: those
 * already listed under a device are filtered out, sources then claim destinations by pairing name,
 * and the rest become devices with one endpoint. The message functions all work from the first
 * byte, and the JSON form builds on the other two. Nothing here keeps state between calls.
 */
#include "preview/MIDIDevices.h"

#include <algorithm>
#include <optional>
#include <sstream>

namespace preview {

std::vector<MIDIEndpoint> MIDIDevice::sources() const
{
    std::vector<MIDIEndpoint> all;
    for (const MIDIEntity& entity : entities)
        all.insert(all.end(), entity.sources.begin(), entity.sources.end());
    return all;
}

// Splitting at whitespace also evens out the blanks: "  Synth  Port 1" gives "Synth Port".
std::string pairingName(const std::string& name)
{
    std::istringstream stream(name);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    if (!words.empty())
        words.pop_back();
    std::string joined;
    for (const std::string& word : words)
        joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

std::vector<MIDIDevice> availableDevices(const MIDIDeviceList& list)
{
    std::vector<MIDIDevice> devices = list.devices;

    // Endpoints of the system's devices are listed with them, not again as virtual ones.
    auto belongsToADevice = [&](const MIDIEndpoint& endpoint) {
        for (const MIDIDevice& device : list.devices)
            for (const MIDIEntity& entity : device.entities) {
                // Endpoints are equal when name and kind match, so only the entity's list of the
                // same kind can hold this one.
                const auto& endpoints = endpoint.kind == MIDIEndpoint::Kind::Source ? entity.sources : entity.destinations;
                if (std::find(endpoints.begin(), endpoints.end(), endpoint) != endpoints.end())
                    return true;
            }
        return false;
    };
    std::vector<MIDIEndpoint> sources, destinations;
    std::copy_if(list.virtualSources.begin(), list.virtualSources.end(), std::back_inserter(sources), [&](const auto& e) { return !belongsToADevice(e); });
    std::copy_if(list.virtualDestinations.begin(), list.virtualDestinations.end(), std::back_inserter(destinations), [&](const auto& e) { return !belongsToADevice(e); });

    std::vector<MIDIDevice> paired, alone;
    // A destination is taken at most once, by the first source that matches. With sources "Synth
    // A" and "Synth B" and one destination "Synth In", "Synth A" gets it and "Synth B" is left
    // alone.
    std::vector<bool> destinationTaken(destinations.size(), false);
    std::vector<MIDIEndpoint> unpairedSources;
    for (const MIDIEndpoint& source : sources) {
        const std::string name = pairingName(source.name);
        std::optional<std::size_t> match;
        // The check for an empty name keeps two single-word names from matching each other as ""
        // and "".
        for (std::size_t i = 0; i < destinations.size() && !name.empty(); ++i)
            if (!destinationTaken[i] && pairingName(destinations[i].name) == name) {
                match = i;
                break;
            }
        if (!match) {
            unpairedSources.push_back(source);
            continue;
        }
        destinationTaken[*match] = true;
        paired.push_back(MIDIDevice { name, { MIDIEntity { { source }, { destinations[*match] } } }, true });
    }
    for (const MIDIEndpoint& source : unpairedSources)
        alone.push_back(MIDIDevice { source.name, { MIDIEntity { { source }, {} } }, true });
    for (std::size_t i = 0; i < destinations.size(); ++i)
        if (!destinationTaken[i])
            alone.push_back(MIDIDevice { destinations[i].name, { MIDIEntity { {}, { destinations[i] } } }, true });

    devices.insert(devices.end(), paired.begin(), paired.end());
    devices.insert(devices.end(), alone.begin(), alone.end());
    return devices;
}

std::string MIDICommand::commandType() const
{
    if (bytes.empty() || bytes[0] < 0x80)
        return "";
    const uint8_t status = bytes[0];
    // Tested before the range below, which would also take 0xF0.
    if (status == 0xF0)
        return "systemExclusive";
    if (status >= 0xF0)
        return "system";
    // The upper four bits hold the type and the lower four the channel: 0x93 is a "noteOn", and
    // channel() gives 4 for it.
    switch (status & 0xF0) {
    case 0x80: return "noteOff";
    // Without a third byte there is no velocity to test, and the message stays "noteOn".
    case 0x90: return bytes.size() >= 3 && bytes[2] == 0 ? "noteOff" : "noteOn"; // velocity 0 ends a note
    case 0xA0: return "polyphonicAftertouch";
    case 0xB0: return "controlChange";
    case 0xC0: return "programChange";
    case 0xD0: return "channelAftertouch";
    default: return "pitchWheel";
    }
}

int MIDICommand::channel() const
{
    if (bytes.empty() || bytes[0] < 0x80 || bytes[0] >= 0xF0)
        return 0;
    return (bytes[0] & 0x0F) + 1;
}

foundation::Json MIDICommand::toJson() const
{
    foundation::Json json { { "commandType", commandType() }, { "channel", channel() }, { "bytes", bytes }, { "timestamp", timestamp } };
    const std::string type = commandType();
    // A note message cut short gets neither field, since both data bytes are needed.
    if ((type == "noteOn" || type == "noteOff") && bytes.size() >= 3) {
        json["note"] = bytes[1];
        json["velocity"] = bytes[2];
    }
    return json;
}

} // namespace preview
