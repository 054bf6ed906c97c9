/*
 * Lists the system's MIDI ports and opens input ports by name through RtMidi. Listing uses two
 * long-lived probe clients, created on demand and guarded by a mutex, while each connection gets
 * an RtMidiIn of its own and touches neither. Incoming messages go from RtMidi's thread through a
 * static callback to the caller's handler until the connection is destroyed. An RtMidiError thrown
 * while listing or connecting is caught here and becomes a log line or an error text.
 */
#include "preview/RtMidiDeviceManager.h"

#include "engine/Logging.h"

#include <RtMidi.h>

namespace preview {

namespace {

RtMidi::Api apiOf(RtMidiDeviceManager::System system)
{
    return system == RtMidiDeviceManager::System::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

// RtMidi reports warnings through this instead of printing them.
void logMidiError(RtMidiError::Type type, const std::string& text, void*)
{
    engine::LogMessage("midi", type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING ? 2 : 1, "%s", text.c_str());
}

// Owns an open input together with the handler its callback points at, so both live exactly as
// long as the caller keeps the connection.
class RtMidiConnection final : public MIDIDeviceManager::Connection {
public:
    RtMidiConnection(std::unique_ptr<RtMidiIn> input, std::unique_ptr<MIDIDeviceManager::CommandHandler> handler)
        : m_input(std::move(input))
        , m_handler(std::move(handler))
    {
    }
    ~RtMidiConnection() override
    {
        // Closing stops RtMidi's thread: no callback runs once the port is closed.
        m_input->cancelCallback();
        m_input->closePort();
    }

    // Runs on RtMidi's thread, with `data` being the CommandHandler given to setCallback. A
    // handler must not destroy its own connection, since that would delete the handler while it is
    // running.
    static void received(double delta, std::vector<unsigned char>* message, void* data)
    {
        if (!message || message->empty())
            return;
        // The bytes are copied because the vector belongs to RtMidi.
        MIDICommand command { delta, std::vector<uint8_t>(message->begin(), message->end()) };
        (*static_cast<MIDIDeviceManager::CommandHandler*>(data))(command);
    }

private:
    std::unique_ptr<RtMidiIn> m_input;
    std::unique_ptr<MIDIDeviceManager::CommandHandler> m_handler;
};

} // namespace

std::shared_ptr<RtMidiDeviceManager> RtMidiDeviceManager::shared()
{
    static std::shared_ptr<RtMidiDeviceManager> manager = std::make_shared<RtMidiDeviceManager>();
    return manager;
}

RtMidiDeviceManager::RtMidiDeviceManager(System system, std::string clientName)
    : m_system(system)
    , m_clientName(std::move(clientName))
{
}

RtMidiDeviceManager::~RtMidiDeviceManager() = default;

// Call with m_mutex held, as devices() does. `error` may be null.
bool RtMidiDeviceManager::ensureProbes(std::string* error)
{
    if (m_inputProbe && m_outputProbe)
        return true;
    try {
        m_inputProbe = std::make_unique<RtMidiIn>(apiOf(m_system), m_clientName);
        m_inputProbe->setErrorCallback(logMidiError, nullptr);
        m_outputProbe = std::make_unique<RtMidiOut>(apiOf(m_system), m_clientName);
        m_outputProbe->setErrorCallback(logMidiError, nullptr);
        return true;
    } catch (const RtMidiError& failure) {
        // Both are dropped even if only the output failed, so the next call starts again from
        // nothing.
        m_inputProbe.reset();
        m_outputProbe.reset();
        if (error)
            *error = failure.getMessage();
        return false;
    }
}

MIDIDeviceList RtMidiDeviceManager::devices()
{
    std::lock_guard lock(m_mutex);
    MIDIDeviceList list;
    std::string error;
    if (!ensureProbes(&error)) {
        engine::LogMessage("midi", 2, "No MIDI system: %s", error.c_str());
        return list;
    }
    try {
        // A port that vanishes after the count was read gives an empty name and is skipped.
        for (unsigned port = 0, count = m_inputProbe->getPortCount(); port < count; ++port)
            if (std::string name = m_inputProbe->getPortName(port); !name.empty())
                list.virtualSources.push_back(MIDIEndpoint { name, MIDIEndpoint::Kind::Source });
        for (unsigned port = 0, count = m_outputProbe->getPortCount(); port < count; ++port)
            if (std::string name = m_outputProbe->getPortName(port); !name.empty())
                list.virtualDestinations.push_back(MIDIEndpoint { name, MIDIEndpoint::Kind::Destination });
    } catch (const RtMidiError& failure) {
        engine::LogMessage("midi", 1, "Listing MIDI ports failed: %s", failure.getMessage().c_str());
    }
    return list;
}

std::unique_ptr<MIDIDeviceManager::Connection> RtMidiDeviceManager::connectInput(const MIDIEndpoint& source, CommandHandler handler, std::string& error)
{
    if (source.kind != MIDIEndpoint::Kind::Source) {
        error = source.name + " is not a source";
        return nullptr;
    }
    try {
        auto input = std::make_unique<RtMidiIn>(apiOf(m_system), m_clientName);
        input->setErrorCallback(logMidiError, nullptr);
        // Ports are found by name: their numbers change as other programs come and go.
        std::optional<unsigned> port;
        // Stops at the first match, so of two ports sharing a name the lower number wins. `!port`
        // tests for presence, so port 0 counts as found.
        for (unsigned index = 0, count = input->getPortCount(); index < count && !port; ++index)
            if (input->getPortName(index) == source.name)
                port = index;
        if (!port) {
            error = "no MIDI source named " + source.name;
            return nullptr;
        }
        // System-exclusive messages (identity replies) are wanted; clock and active sensing not.
        input->ignoreTypes(false, true, true);
        // The callback keeps a raw pointer to the handler. On the heap its address stays the same
        // when ownership moves into the connection.
        auto stableHandler = std::make_unique<CommandHandler>(std::move(handler));
        // Set before the port opens, so that the first message already finds the handler.
        input->setCallback(&RtMidiConnection::received, stableHandler.get());
        input->openPort(*port, "input");
        // With an error callback set, RtMidi reports failures there instead of throwing, so
        // openPort can return normally without an open port.
        if (!input->isPortOpen()) {
            error = "the MIDI source " + source.name + " could not be opened";
            return nullptr;
        }
        return std::make_unique<RtMidiConnection>(std::move(input), std::move(stableHandler));
    } catch (const RtMidiError& failure) {
        error = failure.getMessage();
        return nullptr;
    }
}

} // namespace preview
