#include "engine/V8Engine.h"

#include "platform/dispatch/Queue.h"

namespace engine {

std::atomic<int64_t> V8Engine::s_nrOfInstances { 0 };

std::shared_ptr<V8Engine> V8Engine::create(dispatch::Seconds executionTimeLimit)
{
    const int64_t number = s_nrOfInstances.fetch_add(1);
    std::shared_ptr<V8Engine> engine(new V8Engine("V8EngineQueue_" + std::to_string(number), executionTimeLimit));
    engine->m_queue->async([engine] { engine->m_v8 = std::make_unique<V8Wrapper>(engine->m_executionTimeLimit); });
    return engine;
}

V8Engine::V8Engine(std::string label, dispatch::Seconds executionTimeLimit)
    : m_queue(dispatch::SerialQueue::create(std::move(label)))
    , m_executionTimeLimit(executionTimeLimit)
{
}

V8Engine::~V8Engine()
{
    // The isolate belongs to the queue's thread. When the last reference went from a block on the
    // queue we are on that thread and dispose at once; otherwise the disposal is queued and the
    // queue's destructor waits for it (every earlier block has run: each one held the engine).
    if (m_queue->isCurrent()) {
        m_v8.reset();
    } else if (m_v8) {
        // The block holds the only reference: were one kept here, the block could run first and
        // leave the disposal to this thread.
        m_queue->async([wrapper = std::shared_ptr<V8Wrapper>(std::move(m_v8))]() mutable { wrapper.reset(); });
    }
}

void V8Engine::evaluateScript(std::string script, ResultCallback callback)
{
    m_queue->async([self = shared_from_this(), script = std::move(script), callback = std::move(callback)]() mutable {
        std::string result = self->m_v8 ? self->m_v8->evaluate(script) : std::string();
        self->answer(std::move(callback), std::move(result));
        self->requestServed();
    });
}

void V8Engine::evaluateCachedScript(std::string name, std::shared_ptr<const ScriptSource> script, std::shared_ptr<const ScriptCodeCache> cache,
                                    ResultCallback callback)
{
    m_queue->async([self = shared_from_this(), name = std::move(name), script = std::move(script), cache = std::move(cache),
                    callback = std::move(callback)]() mutable {
        std::string result;
        if (self->m_v8) {
            ScriptResult outcome = self->m_v8->evaluateCachedScript(name, script, *cache);
            logScriptFailure(outcome);
            result = outcome.jsonOrEmpty();
        }
        self->answer(std::move(callback), std::move(result));
        self->requestServed();
    });
}

void V8Engine::storeCodeCaches(std::shared_ptr<const ScriptCodeCache> cache)
{
    m_queue->async([self = shared_from_this(), cache = std::move(cache)] {
        if (self->m_v8)
            self->m_v8->storeCodeCaches(*cache);
    });
}

void V8Engine::invokeMethod(std::optional<std::string> objectName, std::optional<std::string> method,
                            foundation::Json arguments, ResultCallback callback)
{
    m_queue->async([self = shared_from_this(), objectName = std::move(objectName), method = std::move(method),
                    arguments = std::move(arguments), callback = std::move(callback)]() mutable {
        const std::string argumentText = anyArrayToJSONString(arguments, false);
        std::string result = self->m_v8 ? self->m_v8->invoke(method, objectName, argumentText) : std::string();
        self->answer(std::move(callback), std::move(result));
        self->requestServed();
    });
}

void V8Engine::invokeMethodAnsweringOnQueue(std::optional<std::string> objectName, std::optional<std::string> method,
                                            foundation::Json arguments, ResultHandler handler)
{
    m_queue->async([self = shared_from_this(), objectName = std::move(objectName), method = std::move(method),
                    arguments = std::move(arguments), handler = std::move(handler)]() mutable {
        const std::string argumentText = anyArrayToJSONString(arguments, false);
        std::string result = self->m_v8 ? self->m_v8->invoke(method, objectName, argumentText) : std::string();
        if (handler)
            handler(std::move(result));
        self->requestServed();
    });
}

void V8Engine::setHostMessageHandler(V8Wrapper::HostMessageHandler handler)
{
    m_queue->async([self = shared_from_this(), handler = std::move(handler)]() mutable {
        if (self->m_v8)
            self->m_v8->setHostMessageHandler(std::move(handler));
    });
}

void V8Engine::setScriptBeforeRelease(std::string script)
{
    m_queue->async([self = shared_from_this(), script = std::move(script)]() mutable {
        if (self->m_v8)
            self->m_v8->setScriptBeforeRelease(std::move(script));
    });
}

void V8Engine::answer(ResultCallback callback, std::string result)
{
    if (!callback)
        return;
    dispatch::mainQueue().async([callback = std::move(callback), result = std::move(result)] { callback(result); });
}

void V8Engine::requestServed()
{
    if (!m_v8)
        return;
    m_v8->runPendingTasks();
    ++m_requestsServed;
    armIdleRelease();
}

void V8Engine::setIdleReleaseDelay(dispatch::Seconds delay)
{
    m_idleReleaseDelaySeconds.store(std::chrono::duration<double>(delay).count());
    m_queue->async([self = shared_from_this()] { self->armIdleRelease(); });
}

void V8Engine::armIdleRelease()
{
    if (!m_v8 || m_requestsServed == m_requestsServedAtRelease)
        return;
    // Only the latest arming counts: a release armed for a shorter delay before the delay grew
    // does not come early.
    const uint64_t arming = ++m_releasesArmed;
    // Held weakly: an armed release must not keep an engine its owner has let go.
    dispatch::after(idleReleaseDelay(), *m_queue, [weakSelf = weak_from_this(), arming] {
        std::shared_ptr<V8Engine> self = weakSelf.lock();
        if (!self || !self->m_v8 || self->m_releasesArmed != arming)
            return;
        self->m_requestsServedAtRelease = self->m_requestsServed;
        self->m_v8->releaseMemory();
        ++self->m_releases;
    });
}

std::string V8Engine::anyArrayToJSONString(const foundation::Json& arguments, bool pretty)
{
    if (!arguments.is_array())
        return "[]";
    try {
        return arguments.dump(pretty ? 2 : -1);
    } catch (const foundation::Json::exception&) {
        // Text that is not valid UTF-8 cannot be written as JSON.
        return "[]";
    }
}

} // namespace engine
