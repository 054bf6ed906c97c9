// Which devices MIDI input offers: the system's devices, then virtual endpoints paired by name,
// then the ones left alone; and how a message is described.

#include "preview/MIDIDevices.h"

#include <gtest/gtest.h>

using foundation::Json;
using preview::MIDICommand;
using preview::MIDIDevice;
using preview::MIDIDeviceList;
using preview::MIDIEndpoint;
using preview::MIDIEntity;

namespace {

// The braces fill an endpoint's name and kind in that order, so the two helpers differ just in the
// kind they set.
MIDIEndpoint source(const std::string& name) { return { name, MIDIEndpoint::Kind::Source }; }
MIDIEndpoint destination(const std::string& name) { return { name, MIDIEndpoint::Kind::Destination }; }

// "name: sources | destinations" for each device, virtual ones marked with "~".
std::vector<std::string> describe(const std::vector<MIDIDevice>& devices)
{
    std::vector<std::string> lines;
    for (const MIDIDevice& device : devices) {
        // Each endpoint below brings its own leading space, so a device without endpoints reads
        // "Name:" with nothing after the colon.
        std::string line = (device.isVirtual ? "~" : "") + device.name + ":";
        for (const MIDIEntity& entity : device.entities) {
            // Within an entity sources go before destinations, and entities run together on one
            // line, so the text does not show which entity an endpoint belongs to.
            for (const auto& s : entity.sources)
                line += " <" + s.name;
            for (const auto& d : entity.destinations)
                line += " >" + d.name;
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(MIDIDevices, PairingNameDropsTheLastWord)
{
    // Words are split at blanks and tabs, not at colons: "14:0" is one word and is dropped whole,
    // while "midiseq:out" is a single word, so dropping it leaves an empty name. Blanks around
    // what remains go too.
    const std::pair<std::string, std::string> cases[] = {
        { "Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0" },
        { "  Keys   In  ", "Keys" },
        { "Keys\tOut", "Keys" },
        { "midiseq:out", "" },
        { "", "" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(preview::pairingName(name), expected) << name;
}

TEST(MIDIDevices, AvailableDevicesPairVirtualEndpointsByName)
{
    // In the second case below these names also appear among the loose endpoints; an endpoint the
    // system's device holds must not come back as a virtual device.
    const MIDIDevice keyboard { "Keyboard", { MIDIEntity { { source("Keyboard Port 1") }, { destination("Keyboard Port 1") } } }, false };
    // The list's braces hold the devices, then the loose sources, then the loose destinations.
    struct Case {
        const char* name;
        MIDIDeviceList list;
        std::vector<std::string> devices;
    };
    // A pair is named by the shared pairing name, a lone endpoint by its full name. With two "Twin
    // In" and one "Twin Out", the first source takes the destination as "~Twin" and the second is
    // left as "~Twin In".
    const Case cases[] = {
        { "nothing", {}, {} },
        { "the system's devices come first and keep their endpoints",
          { { keyboard }, { source("Keyboard Port 1"), source("Synth In") }, { destination("Keyboard Port 1") } },
          { "Keyboard: <Keyboard Port 1 >Keyboard Port 1", "~Synth In: <Synth In" } },
        { "a source and a destination of one name make one device",
          { {}, { source("Midi Through:Port-0 14:0") }, { destination("Midi Through:Port-0 14:0") } },
          { "~Midi Through:Port-0: <Midi Through:Port-0 14:0 >Midi Through:Port-0 14:0" } },
        { "the last words may differ",
          { {}, { source("Bus A In") }, { destination("Bus   A Out") } },
          { "~Bus A: <Bus A In >Bus   A Out" } },
        { "pairs in source order, then lone sources, then lone destinations",
          { {}, { source("Solo In"), source("Duo 2 In"), source("Duo 1 In") }, { destination("Duo 1 Out"), destination("Lonely Out"), destination("Duo 2 Out") } },
          { "~Duo 2: <Duo 2 In >Duo 2 Out", "~Duo 1: <Duo 1 In >Duo 1 Out", "~Solo In: <Solo In", "~Lonely Out: >Lonely Out" } },
        { "one destination pairs with one source only",
          { {}, { source("Twin In"), source("Twin In") }, { destination("Twin Out") } },
          { "~Twin: <Twin In >Twin Out", "~Twin In: <Twin In" } },
        { "names of one word have nothing to compare and stay alone",
          { {}, { source("seq:out") }, { destination("system:midi_playback_1") } },
          { "~seq:out: <seq:out", "~system:midi_playback_1: >system:midi_playback_1" } },
    };
    for (const Case& test : cases)
        EXPECT_EQ(describe(preview::availableDevices(test.list)), test.devices) << test.name;
}

TEST(MIDIDevices, CommandsAreDescribedByTheirStatusByte)
{
    // Channels count from 1; 0 stands for a message that has none.
    struct Case {
        std::vector<uint8_t> bytes;
        std::string type;
        int channel;
    };
    // The high half of the status byte gives the type and the low half the channel less one: 0x9F
    // is a note on for channel 16, but its velocity of 0 makes it a "noteOff". 0x40 is below 0x80,
    // so it is no status byte and has no type.
    const Case cases[] = {
        { { 0x90, 60, 100 }, "noteOn", 1 },
        { { 0x9F, 60, 0 }, "noteOff", 16 },
        { { 0x83, 60, 64 }, "noteOff", 4 },
        { { 0xB0, 7, 127 }, "controlChange", 1 },
        { { 0xC2, 5 }, "programChange", 3 },
        { { 0xE0, 0, 64 }, "pitchWheel", 1 },
        { { 0xA0, 60, 1 }, "polyphonicAftertouch", 1 },
        { { 0xD0, 9 }, "channelAftertouch", 1 },
        { { 0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7 }, "systemExclusive", 0 },
        { { 0xFA }, "system", 0 },
        { { 0x40 }, "", 0 },
        { {}, "", 0 },
    };
    for (const Case& test : cases) {
        MIDICommand command { 0.5, test.bytes };
        EXPECT_EQ(command.commandType(), test.type);
        EXPECT_EQ(command.channel(), test.channel);
        Json json = command.toJson();
        EXPECT_EQ(json["commandType"], test.type);
        EXPECT_EQ(json["bytes"], Json(test.bytes));
        EXPECT_EQ(json["timestamp"], 0.5);
    }
    // The second byte is the note and the third its velocity.
    Json note = MIDICommand { 0, { 0x90, 61, 99 } }.toJson();
    EXPECT_EQ(note["note"], 61);
    EXPECT_EQ(note["velocity"], 99);
    // A control change has two data bytes as well, 7 and 1 here, which must not be passed off as a
    // note.
    const Json control = MIDICommand { 0, { 0xB0, 7, 1 } }.toJson();
    EXPECT_FALSE(control.contains("note"));
}
