// A program that tracks events with the event client and then keeps running until it is killed:
// the analytics tests kill it (SIGKILL) to show that what it tracked survives in the archive.
//
// Usage: analytics_event_child FOLDER TOKEN COUNT. Prints "tracked" once the events are queued.

#include "analytics/Mixpanel.h"
#include "platform/dispatch/Queue.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    analytics::MixpanelOptions options;
    options.archiveFolder = argv[1];
    options.applicationName = "Vorlen Davuve";
    options.applicationVersion = "42";
    // Active: the events are written after the client's short delay, as while the user works.
    options.applicationIsActive = [] { return true; };
    auto client = analytics::Mixpanel::create(argv[2], 60, options);
    const int count = std::stoi(argv[3]);
    for (int i = 0; i < count; ++i)
        client->track("app.child.event", foundation::Json { { "index", i } });
    client->sync([] {});
    std::printf("tracked\n");
    std::fflush(stdout);
    dispatch::runMainLoop();
    return 0;
}
