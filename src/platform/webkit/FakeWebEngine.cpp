/*
 * Plays a browser engine by recording requests and turning calls into client reports. The load
 * methods driven by the caller report at once, while script answers and automatic loads pass
 * through later() and arrive on the main queue. With automatic finishing on, loadURI queues the
 * same start, commit and finish reports that a caller could send by hand.
 */
#include "platform/webkit/FakeWebEngine.h"

#include "platform/dispatch/Queue.h"

namespace webkit {

FakeWebEngine::FakeWebEngine() = default;
FakeWebEngine::~FakeWebEngine() = default;

void FakeWebEngine::later(std::function<void()> block)
{
    // The queued block may outlive the engine, so it checks this handle first; once the engine is
    // gone, the block and any completion inside it are dropped without running.
    foundation::LifetimeHandle alive = m_lifetime.handle();
    dispatch::mainQueue().async([alive, block = std::move(block)] {
        if (!alive.expired())
            block();
    });
}

void FakeWebEngine::loadURI(const std::string& uri)
{
    m_uri = uri;
    m_loadedURIs.push_back(uri);
    if (!m_finishesLoads)
        return;
    later([this] {
        startLoad();
        commitLoad();
        finishLoad();
    });
}

void FakeWebEngine::stopLoading() { ++m_stopCount; }

void FakeWebEngine::startLoad()
{
    if (client())
        client()->engineLoadStarted();
}

void FakeWebEngine::commitLoad()
{
    if (client())
        client()->engineLoadCommitted();
}

void FakeWebEngine::finishLoad()
{
    if (client())
        client()->engineLoadFinished();
}

void FakeWebEngine::failLoad(const std::string& message, LoadFailureKind kind)
{
    if (client())
        client()->engineLoadFailed(m_uri, message, kind);
}

bool FakeWebEngine::navigate(const std::string& uri, NavigationType type)
{
    // The policy is asked before anything is recorded, so a refused navigation leaves m_uri and
    // the list of loads unchanged. Without a client it is allowed.
    NavigationAction action { uri, type, false };
    if (client() && !client()->engineShouldNavigate(action))
        return false;
    m_uri = uri;
    m_loadedURIs.push_back(uri);
    startLoad();
    return true;
}

void FakeWebEngine::postScriptMessage(const std::string& json)
{
    if (client())
        client()->engineReceivedScriptMessage(json);
}

void FakeWebEngine::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion)
{
    m_evaluatedScripts.push_back(script);
    // The answer is settled here, not on delivery: changing the table afterwards does not affect a
    // completion already queued.
    JavaScriptResult result = JavaScriptResult::failure(kNoAnswerMessage);
    if (auto found = m_answers.find(script); found != m_answers.end())
        result = found->second;
    else if (m_evaluator)
        result = m_evaluator(script);
    if (completion)
        later([completion = std::move(completion), result] { completion(result); });
}

} // namespace webkit
