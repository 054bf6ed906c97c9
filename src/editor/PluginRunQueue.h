#pragma once
// The plug-in runs of one editor pane, one at a time. A run starts once the run before it has
// finished and its outcome has been applied, so it gets the code as it is then and runs its own
// plug-in: two runs asked for together never share a half-made `plugin` object.
//
// Every run has a time limit. A run still going when it passes (a plug-in that loops) fails with
// a message saying so, and its page, which may be stuck in the plug-in's loop for good, is
// closed; the next run gets a new page.

#include "editor/PluginRunner.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Lifetime.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace dispatch { class Timer; }

namespace editor {

class PluginRunQueue {
public:
    static constexpr dispatch::Seconds kDefaultTimeLimit { 10.0 };
    using Finished = std::function<void(const PluginRunOutcome&)>;

    // `currentCode` answers the code a run is given, when the run starts. Pages come from the
    // installed plug-in host factory (`makePluginScriptHost`).
    explicit PluginRunQueue(std::function<std::string()> currentCode, dispatch::Seconds timeLimit = kDefaultTimeLimit);
    ~PluginRunQueue();
    PluginRunQueue(const PluginRunQueue&) = delete;
    PluginRunQueue& operator=(const PluginRunQueue&) = delete;

    // Queues a run of `pluginSource`. `finished` gets the outcome, later on the main queue, before
    // the next run starts.
    void enqueue(std::string pluginSource, Finished finished);

    // A run is going, or waiting for its turn.
    bool isBusy() const { return m_running || !m_waiting.empty(); }

private:
    struct Request {
        std::string pluginSource;
        Finished finished;
    };

    void startNext();
    void finish(unsigned run, const PluginRunOutcome& outcome);
    void timeOut(unsigned run);

    std::function<std::string()> m_currentCode;
    dispatch::Seconds m_timeLimit;
    std::deque<Request> m_waiting;
    Finished m_runningFinished;
    bool m_running = false;
    // Counts runs, so that an answer or a time-out of an earlier run never ends a later one.
    unsigned m_run = 0;
    std::unique_ptr<PluginScriptHost> m_host;
    std::shared_ptr<dispatch::Timer> m_timer;
    foundation::Lifetime m_lifetime;
};

} // namespace editor
