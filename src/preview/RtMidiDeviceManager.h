#pragma once
// The MIDI system through RtMidi: the ALSA sequencer in the application, or a JACK server. RtMidi
// knows ports, not devices, so every input port is offered as a virtual source and every output
// port as a virtual destination; `availableDevices` pairs the input and output of one port by
// name. A connection opens a port of this program's own on the source.

#include "preview/MIDIDeviceManager.h"

#include <memory>
#include <mutex>
#include <string>

class RtMidiIn;
class RtMidiOut;

namespace preview {

class RtMidiDeviceManager final : public MIDIDeviceManager {
public:
    enum class System { AlsaSequencer, Jack };

    // The application's manager, on the ALSA sequencer.
    static std::shared_ptr<RtMidiDeviceManager> shared();

    explicit RtMidiDeviceManager(System system = System::AlsaSequencer, std::string clientName = "Vorlen Davuve");
    ~RtMidiDeviceManager() override;

    MIDIDeviceList devices() override;
    std::unique_ptr<Connection> connectInput(const MIDIEndpoint& source, CommandHandler handler, std::string& error) override;

private:
    // The clients that list ports; made on first need and again after a failure (the system may
    // come later than the program).
    bool ensureProbes(std::string* error);

    System m_system;
    std::string m_clientName;
    std::mutex m_mutex;
    std::unique_ptr<RtMidiIn> m_inputProbe;
    std::unique_ptr<RtMidiOut> m_outputProbe;
};

} // namespace preview
