#pragma once
// The MIDI system as the MIDI controller sees it: what it offers now, and connections to sources
// whose messages go to a handler. `RtMidiDeviceManager` is the real one; tests may put their own
// behind this interface.

#include "preview/MIDIDevices.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace preview {

class MIDIDeviceManager {
public:
    // Called on a thread of the MIDI system, never the main thread, once per message.
    using CommandHandler = std::function<void(const MIDICommand&)>;
    // Holds one connection open; dropping it disconnects. After it is gone the handler is not
    // called again.
    class Connection {
    public:
        virtual ~Connection() = default;
    };

    virtual ~MIDIDeviceManager() = default;

    // What the system offers now. Empty when the MIDI system is not there.
    virtual MIDIDeviceList devices() = 0;
    // Connects to `source`; none, with `error` set, when that cannot be done.
    virtual std::unique_ptr<Connection> connectInput(const MIDIEndpoint& source, CommandHandler handler, std::string& error) = 0;
};

} // namespace preview
