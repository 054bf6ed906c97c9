/*
 * Holds one piece of work back until a minimum delay has passed and each open document has
 * reported, or until the upper limit is reached. The observer and both timers share one state, and
 * whichever first finds the conditions met finishes it.
 */
#include "shell/AfterFirstRuns.h"

#include "project/NRDocumentStateUpdate.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <set>

namespace shell {

namespace {

struct Waiting {
    std::function<std::vector<const void*>()> openDocuments;
    std::function<void()> work;
    std::set<const void*> reported;
    bool delayPassed = false;
    bool done = false;
    foundation::ObserverToken observer = 0;

    bool firstRunsAreOver() const
    {
        // The list is asked for afresh, so a closed document stops holding up the work and a newly
        // opened one starts to. An empty list counts as over.
        for (const void* document : openDocuments())
            if (!reported.contains(document))
                return false;
        return true;
    }

    void finish()
    {
        if (done)
            return;
        // Set before the block runs, so a report or timer that comes later stops at the guard
        // above.
        done = true;
        foundation::NotificationCenter::defaultCenter().removeObserver(observer);
        auto block = std::move(work);
        block();
    }
};

} // namespace

void runAfterFirstRuns(dispatch::Seconds delay, dispatch::Seconds latest, std::function<std::vector<const void*>()> openDocuments,
                       std::function<void()> work)
{
    auto waiting = std::make_shared<Waiting>();
    waiting->openDocuments = std::move(openDocuments);
    waiting->work = std::move(work);
    // The observer holds the state until the work has run; the timers only look at it.
    waiting->observer = foundation::NotificationCenter::defaultCenter().addObserver(
        app::NRDocumentStateUpdateNotification, nullptr, [waiting](const foundation::Notification& report) {
            waiting->reported.insert(report.object);
            if (waiting->delayPassed && waiting->firstRunsAreOver())
                waiting->finish();
        });
    dispatch::after(delay, [waiting] {
        waiting->delayPassed = true;
        if (waiting->firstRunsAreOver())
            waiting->finish();
    });
    dispatch::after(latest, [waiting] { waiting->finish(); });
}

} // namespace shell
