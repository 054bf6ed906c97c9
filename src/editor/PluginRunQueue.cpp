#include "editor/PluginRunQueue.h"

#include "engine/Logging.h"
#include "platform/dispatch/Timer.h"

#include <sstream>

namespace editor {

PluginRunQueue::PluginRunQueue(std::function<std::string()> currentCode, dispatch::Seconds timeLimit)
    : m_currentCode(std::move(currentCode))
    , m_timeLimit(timeLimit)
{
}

PluginRunQueue::~PluginRunQueue()
{
    if (m_timer)
        m_timer->invalidate();
}

void PluginRunQueue::enqueue(std::string pluginSource, Finished finished)
{
    m_waiting.push_back({ std::move(pluginSource), std::move(finished) });
    if (!m_running)
        startNext();
}

void PluginRunQueue::startNext()
{
    if (m_running || m_waiting.empty())
        return;
    Request request = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_running = true;
    m_runningFinished = std::move(request.finished);
    const unsigned run = ++m_run;
    foundation::LifetimeHandle alive = m_lifetime.handle();

    if (!m_host)
        m_host = makePluginScriptHost();
    if (!m_host) {
        dispatch::mainQueue().async([this, alive, run] {
            if (!alive.expired())
                finish(run, { std::nullopt, "plug-ins cannot run: there is no script page" });
        });
        return;
    }
    m_timer = dispatch::Timer::scheduled(m_timeLimit, false, [this, alive, run](dispatch::Timer&) {
        if (!alive.expired())
            timeOut(run);
    });
    runPlugin(*m_host, request.pluginSource, m_currentCode(), [this, alive, run](const PluginRunOutcome& outcome) {
        if (!alive.expired())
            finish(run, outcome);
    });
}

void PluginRunQueue::timeOut(unsigned run)
{
    if (run != m_run || !m_running)
        return;
    // The page may be stuck in the plug-in's loop: it goes, and with it every answer still due
    // from it; the next run makes a new one. The run is over before the page goes, so that an
    // answer the page gives on its way out is one of a run that has ended.
    std::unique_ptr<PluginScriptHost> stuckPage = std::move(m_host);
    std::ostringstream seconds;
    seconds << m_timeLimit.count() << (m_timeLimit.count() == 1 ? " second" : " seconds");
    const std::string error = "the plug-in did not finish within " + seconds.str();
    engine::LogMessage("plugin", 1, "Plugin.run error: %s", error.c_str());
    finish(run, { std::nullopt, error });
}

void PluginRunQueue::finish(unsigned run, const PluginRunOutcome& outcome)
{
    if (run != m_run || !m_running)
        return;
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    m_running = false;
    Finished finished = std::move(m_runningFinished);
    m_runningFinished = nullptr;
    foundation::LifetimeHandle alive = m_lifetime.handle();
    if (finished)
        finished(outcome);
    // `finished` may have ended the pane and this queue with it.
    if (!alive.expired())
        startNext();
}

} // namespace editor
