// A program the analytics tests run as a separate process.
//
//   analytics_event_child track FOLDER TOKEN COUNT
//     Tracks COUNT events with a client keeping its files in FOLDER, prints "tracked" and keeps
//     running until it is killed: what it tracked must survive a SIGKILL.
//   analytics_event_child launch TOKEN
//     Does what the application does with analytics at start-up and quit, with the standard
//     settings of the environment (user defaults, information dictionary, XDG folders), and prints
//     "client" or "no client", then "sender enabled" or "sender disabled".

#include "analytics/Mixpanel.h"
#include "analytics/NRGoogleAnalytics.h"
#include "platform/dispatch/Queue.h"

#include <cstdio>
#include <string>

namespace {

int track(const char* folder, const char* token, int count)
{
    analytics::MixpanelOptions options;
    options.archiveFolder = folder;
    options.applicationName = "Vorlen Davuve";
    options.applicationVersion = "42";
    // Active: the events are written after the client's short delay, as while the user works.
    options.applicationIsActive = [] { return true; };
    auto client = analytics::Mixpanel::create(token, 60, options);
    for (int i = 0; i < count; ++i)
        client->track("app.child.event", foundation::Json { { "index", i } });
    client->sync([] {});
    std::printf("tracked\n");
    std::fflush(stdout);
    dispatch::runMainLoop();
    return 0;
}

int launch(const char* token)
{
    auto sender = analytics::NRGoogleAnalytics::sharedInstance();
    sender->configureWithSiteId("UA-58203146-7");
    sender->trackEvent("interval|daily", 86400, 3600);
    sender->trackEvent("app|start", std::nullopt);

    auto client = analytics::Mixpanel::sharedInstanceWithToken(token);
    if (client) {
        client->identify("launch-user");
        client->people().set(foundation::Json { { "Launched", true } });
        client->people().increment("Launches", 1);
        client->track("app.launch");
        client->applicationDidBecomeActive();
        client->flush();
        client->applicationWillResignActive();
        client->applicationWillTerminate();
        client->sync([] {});
    }
    std::printf("%s\n%s\n", client ? "client" : "no client", sender->enabled() ? "sender enabled" : "sender disabled");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "track" && argc == 5)
        return track(argv[2], argv[3], std::stoi(argv[4]));
    if (mode == "launch" && argc == 3)
        return launch(argv[2]);
    std::fprintf(stderr, "usage: analytics_event_child track FOLDER TOKEN COUNT | launch TOKEN\n");
    return 2;
}
