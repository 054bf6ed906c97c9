#pragma once
// MIDI input: connects to every source of a chosen MIDI device (or to one chosen source) and posts
// each message that arrives as the notification "MIDICommand" on the default centre, on the main
// thread: the object is the `MIDICommand` (valid during the post), the user info its JSON form.
// Connections end when the device or source changes and when the controller goes.

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "preview/MIDIDeviceManager.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace preview {

inline constexpr const char* MIDICommandNotification = "MIDICommand";

class NRMIDIController {
public:
    // A command offered to send, as {"name", "value"}.
    struct Command {
        std::string name;
        std::string value;
    };

    // Without a manager, the application's (the ALSA sequencer).
    explicit NRMIDIController(std::shared_ptr<MIDIDeviceManager> midiDeviceManager = nullptr);
    ~NRMIDIController();

    NRMIDIController(const NRMIDIController&) = delete;
    NRMIDIController& operator=(const NRMIDIController&) = delete;

    const std::shared_ptr<MIDIDeviceManager>& midiDeviceManager() const { return m_midiDeviceManager; }
    // The manager's devices, then devices made of its virtual endpoints.
    std::vector<MIDIDevice> availableDevices() const;

    const std::optional<MIDIDevice>& device() const { return m_device; }
    // When it differs from the current one: disconnects every source of the old device, then
    // connects every source of the new one.
    void setDevice(std::optional<MIDIDevice> device);
    const std::optional<MIDIEndpoint>& source() const { return m_source; }
    void setSource(std::optional<MIDIEndpoint> source);

    void connectToDevice(const std::optional<MIDIDevice>& device);
    void disconnectFromDevice(const std::optional<MIDIDevice>& device);
    // Logs "Unable to connect to input: …" when the source cannot be connected. A source already
    // connected stays connected once.
    void connectToSource(const MIDIEndpoint& source);
    void disconnectFromSource(const std::optional<MIDIEndpoint>& source);
    bool isConnectedTo(const MIDIEndpoint& source) const { return m_connectionTokensForSources.count(source.name) != 0; }

    // Posts "MIDICommand" for `command`.
    void handleMIDICommand(const MIDICommand& command);

    // Built once: "Identity Request" with the bytes of the system-exclusive identity request.
    const std::vector<Command>& availableCommands() const;
    // The value of the command of that name, or "".
    std::string valueForCommandNamed(const std::string& name) const;

private:
    std::shared_ptr<MIDIDeviceManager> m_midiDeviceManager;
    std::optional<MIDIDevice> m_device;
    std::optional<MIDIEndpoint> m_source;
    // By source name.
    std::map<std::string, std::unique_ptr<MIDIDeviceManager::Connection>> m_connectionTokensForSources;
    // Lets a message queued for the main thread find out whether this controller still exists.
    foundation::Lifetime m_lifetime;
};

} // namespace preview
