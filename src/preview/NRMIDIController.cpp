/*
 * Choosing a device or a source first ends the connections of the old choice, then opens those of
 * the new one. The open connections sit in one map keyed by source name, which both choices share,
 * so a source has at most one. An incoming message is copied into a block for the main queue and
 * posted from there as a notification.
 */
#include "preview/NRMIDIController.h"

#include "engine/Logging.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"
#include "preview/RtMidiDeviceManager.h"

#include <cstdio>

namespace preview {

namespace {

// The universal system-exclusive identity request, to every device (0x7F).
const std::vector<uint8_t> kIdentityRequest { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 };

// Bytes as lower-case hex in groups of four, the groups separated by blanks ("f07e7f06 01f7").
std::string describeBytes(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            text += ' ';
        // Two hex digits and the terminating zero.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

} // namespace

NRMIDIController::NRMIDIController(std::shared_ptr<MIDIDeviceManager> midiDeviceManager)
    : m_midiDeviceManager(midiDeviceManager ? std::move(midiDeviceManager) : RtMidiDeviceManager::shared())
{
}

NRMIDIController::~NRMIDIController()
{
    // Every connection ends with the controller: none may call into it afterwards.
    m_connectionTokensForSources.clear();
}

// The namespace has to be written out: inside the class the bare name would find this method,
// which takes no argument.
std::vector<MIDIDevice> NRMIDIController::availableDevices() const { return preview::availableDevices(m_midiDeviceManager->devices()); }

void NRMIDIController::setDevice(std::optional<MIDIDevice> device)
{
    if (device == m_device)
        return;
    // The old value is still needed here, since its sources name the connections to end. With an
    // empty new device, nothing is connected afterwards.
    disconnectFromDevice(m_device);
    m_device = std::move(device);
    connectToDevice(m_device);
}

void NRMIDIController::setSource(std::optional<MIDIEndpoint> source)
{
    if (source == m_source)
        return;
    disconnectFromSource(m_source);
    m_source = std::move(source);
    if (m_source)
        connectToSource(*m_source);
}

void NRMIDIController::connectToDevice(const std::optional<MIDIDevice>& device)
{
    if (!device)
        return;
    for (const MIDIEndpoint& source : device->sources())
        connectToSource(source);
}

void NRMIDIController::disconnectFromDevice(const std::optional<MIDIDevice>& device)
{
    if (!device)
        return;
    for (const MIDIEndpoint& source : device->sources())
        disconnectFromSource(source);
}

void NRMIDIController::connectToSource(const MIDIEndpoint& source)
{
    if (isConnectedTo(source))
        return; // a second connection would deliver every message twice
    // The handle travels with `this` through both lambdas, and `this` is used only once the handle
    // has been checked on the main queue.
    foundation::LifetimeHandle alive = m_lifetime.handle();
    std::string error;
    auto connection = m_midiDeviceManager->connectInput(source, [this, alive](const MIDICommand& command) {
        // Messages come on the MIDI system's thread; notifications go out on the main thread.
        dispatch::mainQueue().async([this, alive, command] {
            if (!alive.expired())
                handleMIDICommand(command);
        });
    }, error);
    // A failed source leaves no entry in the map, so a later call tries it again, and
    // connectToDevice still goes on to the remaining sources.
    if (!connection) {
        engine::LogMessage("midi", 1, "Unable to connect to input: %s", error.c_str());
        return;
    }
    // The map owns the connection; erasing the entry destroys it.
    m_connectionTokensForSources[source.name] = std::move(connection);
}

void NRMIDIController::disconnectFromSource(const std::optional<MIDIEndpoint>& source)
{
    if (source)
        m_connectionTokensForSources.erase(source->name);
}

void NRMIDIController::handleMIDICommand(const MIDICommand& command)
{
    foundation::NotificationCenter::defaultCenter().post(MIDICommandNotification, &command, command.toJson());
}

const std::vector<NRMIDIController::Command>& NRMIDIController::availableCommands() const
{
    static const std::vector<Command> commands { { "Identity Request", describeBytes(kIdentityRequest) } };
    return commands;
}

std::string NRMIDIController::valueForCommandNamed(const std::string& name) const
{
    // The name must match exactly, including case.
    for (const Command& command : availableCommands())
        if (command.name == name)
            return command.value;
    return "";
}

} // namespace preview
