// MIDI input: connections follow the chosen device and source, messages from the MIDI system's
// thread are posted as "MIDICommand" on the main thread, and nothing arrives once a connection or
// the controller is gone. A fake system first; then RtMidi on a real JACK server (dummy driver)
// with `jack_midiseq` playing notes; then, where this machine has one, the ALSA sequencer.

#include "preview/NRMIDIController.h"

#include "PreviewTestSupport.h"
#include "app/process/CSTaskManager.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"
#include "preview/RtMidiDeviceManager.h"
#include "support/Waiting.h"

#include <RtMidi.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

using namespace std::chrono_literals;
using foundation::Json;
using preview::MIDICommand;
using preview::MIDIDevice;
using preview::MIDIEndpoint;
using preview::NRMIDIController;

namespace {

// A MIDI system whose sources are played by the test, from a thread of their own as a real
// system's are.
class FakeMIDISystem final : public preview::MIDIDeviceManager {
public:
    struct Open {
        std::string source;
        CommandHandler handler;
        bool closed = false;
    };
    class FakeConnection final : public Connection {
    public:
        FakeConnection(FakeMIDISystem& system, std::size_t index) : m_system(system), m_index(index) {}
        ~FakeConnection() override
        {
            std::lock_guard lock(m_system.mutex);
            m_system.opened[m_index].closed = true;
        }

    private:
        FakeMIDISystem& m_system;
        std::size_t m_index;
    };

    preview::MIDIDeviceList list;
    std::vector<std::string> refused;
    std::mutex mutex;
    std::vector<Open> opened;

    preview::MIDIDeviceList devices() override { return list; }
    std::unique_ptr<Connection> connectInput(const MIDIEndpoint& source, CommandHandler handler, std::string& error) override
    {
        if (std::find(refused.begin(), refused.end(), source.name) != refused.end()) {
            error = "refused by the fake";
            return nullptr;
        }
        std::lock_guard lock(mutex);
        opened.push_back({ source.name, std::move(handler) });
        return std::make_unique<FakeConnection>(*this, opened.size() - 1);
    }

    std::vector<std::string> openSources()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        for (const Open& open : opened)
            if (!open.closed)
                names.push_back(open.source);
        return names;
    }

    // Plays `bytes` on every open connection to `source` from a worker thread, as a MIDI system
    // does; answers once sent.
    void play(const std::string& source, std::vector<uint8_t> bytes)
    {
        dispatch::globalQueue().async([this, source, bytes] {
            std::lock_guard lock(mutex);
            for (Open& open : opened)
                if (!open.closed && open.source == source)
                    open.handler(MIDICommand { 0.25, bytes });
        });
        EXPECT_TRUE(testsupport::waitForGlobalQueueWork());
    }
};

// Collects every "MIDICommand" posted while it exists, with the thread it came on.
struct CommandRecorder {
    std::vector<Json> commands;
    bool allOnMainThread = true;
    foundation::ScopedObserver observer;
    CommandRecorder()
    {
        auto& center = foundation::NotificationCenter::defaultCenter();
        observer = foundation::ScopedObserver(center, center.addObserver(preview::MIDICommandNotification, nullptr, [this](const foundation::Notification& note) {
            allOnMainThread = allOnMainThread && dispatch::isMainThread();
            const auto* command = static_cast<const MIDICommand*>(note.object);
            if (command && command->toJson() == note.userInfo)
                commands.push_back(note.userInfo);
            else
                commands.push_back(Json("object and user info disagree"));
        }));
    }
};

MIDIDevice deviceWithSources(const std::string& name, std::vector<std::string> sources)
{
    MIDIDevice device { name, { {} }, true };
    for (const std::string& source : sources)
        device.entities[0].sources.push_back({ source, MIDIEndpoint::Kind::Source });
    return device;
}

} // namespace

TEST(NRMIDIController, ConnectionsFollowTheChosenDeviceAndSource)
{
    auto system = std::make_shared<FakeMIDISystem>();
    NRMIDIController controller(system);
    previewtest::LogRecorder log("midi");

    controller.setDevice(deviceWithSources("Keys", { "Keys A", "Keys B" }));
    EXPECT_EQ(system->openSources(), (std::vector<std::string> { "Keys A", "Keys B" }));
    controller.setDevice(deviceWithSources("Keys", { "Keys A", "Keys B" }));
    EXPECT_EQ(system->opened.size(), 2u) << "the same device again changes nothing";

    system->refused = { "Pads B" };
    controller.setDevice(deviceWithSources("Pads", { "Pads A", "Pads B" }));
    EXPECT_EQ(system->openSources(), std::vector<std::string> { "Pads A" });
    EXPECT_TRUE(log.contains("Unable to connect to input: refused by the fake"));

    controller.connectToSource({ "Pads A", MIDIEndpoint::Kind::Source });
    EXPECT_EQ(system->openSources(), std::vector<std::string> { "Pads A" }) << "connected once only";

    controller.setSource(MIDIEndpoint { "Lone", MIDIEndpoint::Kind::Source });
    EXPECT_EQ(system->openSources(), (std::vector<std::string> { "Pads A", "Lone" }));
    controller.setSource(std::nullopt);
    controller.setDevice(std::nullopt);
    EXPECT_TRUE(system->openSources().empty());
}

TEST(NRMIDIController, MessagesFromTheMIDIThreadArePostedOnTheMainThread)
{
    auto system = std::make_shared<FakeMIDISystem>();
    CommandRecorder recorder;
    auto controller = std::make_unique<NRMIDIController>(system);
    controller->setDevice(deviceWithSources("Keys", { "Keys A" }));

    system->play("Keys A", { 0x90, 60, 100 });
    system->play("Keys A", { 0x80, 60, 0 });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return recorder.commands.size() == 2; }, dispatch::Seconds(60)));
    EXPECT_TRUE(recorder.allOnMainThread);
    EXPECT_EQ(recorder.commands[0]["commandType"], "noteOn");
    EXPECT_EQ(recorder.commands[0]["note"], 60);
    EXPECT_EQ(recorder.commands[1]["commandType"], "noteOff");

    // A message already on its way when the controller goes is not posted.
    system->play("Keys A", { 0x90, 62, 100 });
    controller.reset();
    EXPECT_TRUE(system->openSources().empty()) << "the controller's connections end with it";
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(recorder.commands.size(), 2u);
}

TEST(NRMIDIController, OffersTheIdentityRequest)
{
    NRMIDIController controller(std::make_shared<FakeMIDISystem>());
    ASSERT_EQ(controller.availableCommands().size(), 1u);
    EXPECT_EQ(controller.availableCommands()[0].name, "Identity Request");
    EXPECT_EQ(controller.availableCommands()[0].value, "f07e7f06 01f7");
    EXPECT_EQ(controller.valueForCommandNamed("Identity Request"), "f07e7f06 01f7");
    EXPECT_EQ(controller.valueForCommandNamed("Other"), "");
}

namespace {

std::string programPath(const char* name)
{
    gchar* found = g_find_program_in_path(name);
    std::string path = found ? found : "";
    g_free(found);
    return path;
}

// A child process run through the task runner, ended at the end of the test.
struct Child {
    app::CSTaskManager task;
    Child(const std::string& program, std::vector<std::string> arguments)
    {
        task.task.launchPath = program;
        task.task.arguments = std::move(arguments);
        task.run();
    }
    ~Child()
    {
        if (!task.hasEnded()) {
            task.terminate();
            if (!dispatch::runMainLoopUntil([&] { return task.hasEnded(); }, dispatch::Seconds(60)))
                task.kill();
            dispatch::runMainLoopUntil([&] { return task.hasEnded(); }, dispatch::Seconds(10));
        }
    }
};

} // namespace

// jackd with the dummy driver under a name of this test's own, `jack_midiseq` as the source of a
// C4 every half second: its notes reach the controller through RtMidi's JACK input.
TEST(NRMIDIControllerOnJack, NotesPlayedOnAJackServerArriveAsMIDICommands)
{
    const std::string jackd = programPath("jackd"), jackWait = programPath("jack_wait"), midiseq = programPath("jack_midiseq");
    if (jackd.empty() || jackWait.empty() || midiseq.empty())
        GTEST_SKIP() << "the JACK server and its example clients are not installed (jackd2)";
    const std::string serverName = "vorlen-midi-test-" + std::to_string(::getpid());
    // Every JACK client of this process and of its children talks to this server only, and none
    // may start a server of its own.
    setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);

    Child server(jackd, { "--no-realtime", "-n", serverName, "-d", "dummy", "-r", "48000", "-p", "256" });
    {
        Child waiting(jackWait, { "-w", "-s", serverName, "-t", "30" });
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return waiting.task.hasEnded(); }, dispatch::Seconds(60)));
        ASSERT_EQ(waiting.task.terminationStatus(), 0) << server.task.output() << waiting.task.output();
    }
    Child sequencer(midiseq, { "VorlenSeq", "24000", "0", "60", "8000" });

    auto manager = std::make_shared<preview::RtMidiDeviceManager>(preview::RtMidiDeviceManager::System::Jack, "Vorlen Test");
    NRMIDIController controller(manager);
    std::optional<MIDIDevice> sequencerDevice;
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        for (const MIDIDevice& device : controller.availableDevices())
            if (device.name == "VorlenSeq:out")
                sequencerDevice = device;
        return sequencerDevice.has_value() || sequencer.task.hasEnded();
    }, dispatch::Seconds(60))) << sequencer.task.output();
    ASSERT_TRUE(sequencerDevice.has_value()) << sequencer.task.output();

    CommandRecorder recorder;
    controller.setDevice(sequencerDevice);
    ASSERT_TRUE(controller.isConnectedTo({ "VorlenSeq:out", MIDIEndpoint::Kind::Source }));
    auto sawNoteOn = [&] {
        for (const Json& command : recorder.commands)
            if (command.value("commandType", "") == "noteOn" && command.value("note", 0) == 60 && command.value("channel", 0) == 1)
                return true;
        return false;
    };
    ASSERT_TRUE(dispatch::runMainLoopUntil(sawNoteOn, dispatch::Seconds(60))) << recorder.commands.size() << " commands";
    EXPECT_TRUE(recorder.allOnMainThread);

    // Connected, this program has an input port of its own on the server (its client's name is
    // made unique by JACK with a suffix); disconnected, the port is gone and no further note is
    // posted.
    auto ownPortListed = [&] {
        for (const MIDIEndpoint& port : manager->devices().virtualDestinations)
            if (port.name.rfind("Vorlen Test", 0) == 0 && port.name.size() > 6 && port.name.substr(port.name.size() - 6) == ":input")
                return true;
        return false;
    };
    EXPECT_TRUE(ownPortListed());
    controller.setDevice(std::nullopt);
    EXPECT_FALSE(controller.isConnectedTo({ "VorlenSeq:out", MIDIEndpoint::Kind::Source }));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !ownPortListed(); }, dispatch::Seconds(60)));
    ASSERT_TRUE(testsupport::drainMainQueue());
    const std::size_t heard = recorder.commands.size();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(recorder.commands.size(), heard);
}

// The application's own MIDI system, where this machine has one.
TEST(NRMIDIControllerOnAlsa, AVirtualPortOfTheSequencerIsListedAndItsNotesArrive)
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq)";
    auto manager = std::make_shared<preview::RtMidiDeviceManager>(preview::RtMidiDeviceManager::System::AlsaSequencer, "Vorlen Test");
    NRMIDIController controller(manager);
    RtMidiOut player(RtMidi::LINUX_ALSA, "Vorlen Player");
    player.openVirtualPort("notes");

    std::optional<MIDIDevice> found;
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        for (const MIDIDevice& device : controller.availableDevices())
            for (const MIDIEndpoint& source : device.sources())
                if (source.name.find("Vorlen Player") != std::string::npos)
                    found = device;
        return found.has_value();
    }, dispatch::Seconds(60)));

    CommandRecorder recorder;
    controller.setDevice(found);
    std::vector<unsigned char> note { 0x91, 64, 90 };
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        player.sendMessage(&note);
        return !recorder.commands.empty();
    }, dispatch::Seconds(60)));
    EXPECT_EQ(recorder.commands[0]["commandType"], "noteOn");
    EXPECT_EQ(recorder.commands[0]["channel"], 2);
}
