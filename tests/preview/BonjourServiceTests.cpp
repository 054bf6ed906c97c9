#include "preview/BonjourService.h"

#include "PreviewTestSupport.h"
#include "app/process/CSTaskManager.h"
#include "platform/dispatch/Queue.h"
#include "support/Waiting.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using preview::BonjourService;
using previewtest::LogRecorder;

// Each test runs in a process of its own: the D-Bus library reads the system bus address once.
namespace {

struct Announcement {
    LogRecorder log { "server" };
    BonjourService service { BonjourService::computerName(), 8123 };
    std::vector<BonjourService::State> states;

    Announcement()
    {
        service.stateDidChange = [this](BonjourService::State state) { states.push_back(state); };
    }

    // Publishes and runs the main loop until the service has settled in `state`; publishing
    // again changes nothing.
    bool publishUntil(BonjourService::State state)
    {
        service.publish();
        service.publish();
        return dispatch::runMainLoopUntil([&] { return service.state() == state; }, 60s) && testsupport::drainMainQueue();
    }
};

} // namespace

// No system bus at all, as in a container or a minimal session: logged once, and nothing else.
TEST(BonjourService, WithoutASystemBusItIsLoggedOnceAndLeftUnpublished)
{
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorlen-test-bus", TRUE);
    Announcement announcement;
    EXPECT_EQ(announcement.service.state(), BonjourService::State::Unpublished);
    ASSERT_TRUE(announcement.publishUntil(BonjourService::State::Failed));
    EXPECT_EQ(announcement.states, std::vector<BonjourService::State> { BonjourService::State::Failed });
    ASSERT_EQ(announcement.log.messages.size(), 1u);
    EXPECT_NE(announcement.log.messages[0].find("no Avahi daemon can be reached"), std::string::npos) << announcement.log.messages[0];
    EXPECT_EQ(announcement.service.port(), 8123);
}

// A system bus on which no Avahi daemon runs: the client waits for one, which is logged once.
TEST(BonjourService, OnABusWithoutTheDaemonItWaitsForOneAndSaysSoOnce)
{
    app::CSTaskManager bus;
    bus.task.launchPath = "/usr/bin/dbus-daemon";
    bus.task.arguments = { "--session", "--nofork", "--print-address=1" };
    std::string address;
    bus.taskManagerDidReceiveOutput = [&](const std::string& line, bool isError) {
        if (!isError && address.empty())
            address = line.substr(0, line.find('\n'));
    };
    bus.run();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !address.empty() || bus.hasEnded(); }, 60s));
    ASSERT_FALSE(address.empty()) << bus.output();
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), TRUE);
    {
        Announcement announcement;
        ASSERT_TRUE(announcement.publishUntil(BonjourService::State::WaitingForDaemon));
        EXPECT_EQ(announcement.states, std::vector<BonjourService::State> { BonjourService::State::WaitingForDaemon });
        ASSERT_EQ(announcement.log.messages.size(), 1u);
        EXPECT_NE(announcement.log.messages[0].find("no Avahi daemon is running"), std::string::npos) << announcement.log.messages[0];
    }
    bus.terminate();
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return bus.hasEnded(); }, 60s));
}

// Against a real daemon (run by with_private_avahi.sh, which sets VORLEN_PRIVATE_AVAHI): the
// service is found by browsing ("#" and spaces come escaped in decimal), under the next
// alternative name when its own is taken already.
TEST(BonjourService, PublishesThroughAPrivateDaemonUnderAnAlternativeNameWhenItsOwnIsTaken)
{
    if (!g_getenv("VORLEN_PRIVATE_AVAHI"))
        GTEST_SKIP() << "runs beside a private Avahi daemon (with_private_avahi.sh)";
    auto run = [](std::vector<std::string> command) {
        auto runner = std::make_unique<app::CSTaskManager>();
        runner->task.launchPath = command.front();
        runner->task.arguments.assign(command.begin() + 1, command.end());
        runner->run();
        return runner;
    };
    // Another program holds the name first.
    auto other = run({ "/usr/bin/avahi-publish", "-s", "Vorlen Test Computer", "_vorlenstudio._tcp", "9999" });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return other->output().find("Established") != std::string::npos || other->hasEnded(); }, 60s))
        << other->output();
    ASSERT_FALSE(other->hasEnded()) << other->output();

    LogRecorder log { "server" };
    BonjourService service("Vorlen Test Computer", 8123);
    service.publish();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return service.state() == BonjourService::State::Published || service.state() == BonjourService::State::Failed; }, 60s));
    ASSERT_EQ(service.state(), BonjourService::State::Published) << (log.messages.empty() ? "" : log.messages.back());
    EXPECT_EQ(service.name(), "Vorlen Test Computer #2");
    EXPECT_TRUE(log.contains("announced on the network as \"Vorlen Test Computer #2\" (_vorlenstudio._tcp.) on port 8123"));

    auto browse = run({ "/usr/bin/avahi-browse", "-rpt", "_vorlenstudio._tcp" });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return browse->hasEnded(); }, 60s));
    const std::string& found = browse->output();
    // The host resolves to whichever of its addresses the daemon answers with first: the
    // loopback's IPv4 or IPv6 one.
    const std::regex ours(R"(=;lo;IPv4;Vorlen\\032Test\\032Computer\\032\\0352;_vorlenstudio\._tcp;local;vorlen-test\.local;(127\.0\.0\.1|::1);8123;)");
    const std::regex theirs(R"(=;lo;IPv4;Vorlen\\032Test\\032Computer;_vorlenstudio\._tcp;local;vorlen-test\.local;(127\.0\.0\.1|::1);9999;)");
    EXPECT_TRUE(std::regex_search(found, ours)) << found;
    EXPECT_TRUE(std::regex_search(found, theirs)) << found;
    other->terminate();
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return other->hasEnded(); }, 60s));
}
