#pragma once
// The script engine the rest of the system uses: one serial queue and one `V8Wrapper` per engine.
// Every request runs on the queue in the order made; every answer is handed to its callback on the
// main queue. Each queued request holds the engine, so an engine outlives its owner until its
// queue has drained; the isolate is always disposed on the engine's own queue. After each request
// the engine runs the tasks V8 left for its thread, and once no request has come for its idle
// release delay (`kIdleReleaseDelay` unless its owner sets another) it gives the heap's garbage
// back to the system, so that an idle project window keeps only the compiler's live objects.

#include "engine/V8Wrapper.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Json.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class V8Engine : public std::enable_shared_from_this<V8Engine> {
public:
    using ResultCallback = std::function<void(const std::string& result)>;

    // A pause long enough that the designer has stopped typing, as V8's own memory reducer waits
    // (8 s). The release is a few full collections, about two compiles of 200 lines: a keystroke
    // landing in one waits for it, so it must not come between keystrokes.
    static constexpr dispatch::Seconds kIdleReleaseDelay { 8.0 };
    // For an engine whose next request is not about to come (its window is not the one the designer
    // types in): long enough for the answer to be handed over and shown. What the release gives
    // back (mostly the young generation a compile grew, some 16 MiB at 200 lines) is the memory the
    // next compile works in, so that compile takes it from the system again; that is worth it only
    // when no keystroke is waiting to be compiled.
    static constexpr dispatch::Seconds kUnattendedReleaseDelay { 1.0 };

    // Makes the queue "V8EngineQueue_<n>" (n: engines made before this one) and starts the creation
    // of the wrapper on it; returns at once. Requests made meanwhile wait behind the creation.
    static std::shared_ptr<V8Engine> create(dispatch::Seconds executionTimeLimit = V8Wrapper::kDefaultExecutionTimeLimit);
    static std::shared_ptr<V8Engine> newInstance() { return create(); }
    ~V8Engine();

    // Evaluates `script` on the queue; `callback` receives the result text on the main queue.
    void evaluateScript(std::string script, ResultCallback callback = {});
    // Evaluates the bundled script `script` named `name` on the queue, compiled from `cache` when
    // it holds V8's data for it (V8Wrapper::evaluateCachedScript).
    void evaluateCachedScript(std::string name, std::shared_ptr<const ScriptSource> script, std::shared_ptr<const ScriptCodeCache> cache,
                              ResultCallback callback = {});
    // Stores V8's compiled form of the cached scripts that had none, on the queue.
    void storeCodeCaches(std::shared_ptr<const ScriptCodeCache> cache);
    // Calls `method` of the global object `objectName` with `arguments` (a JSON array) on the
    // queue; `callback` receives the result text on the main queue.
    void invokeMethod(std::optional<std::string> objectName, std::optional<std::string> method,
                      foundation::Json arguments, ResultCallback callback = {});
    // The same call, whose `handler` takes the result text over on the engine's own queue as soon as
    // the call returns. For an answer that is read off the main thread anyway: a trip through the
    // main queue first would only wait for the main loop. The handler must be quick (the next
    // request waits behind it) and must not release anything that belongs to the main thread.
    using ResultHandler = std::function<void(std::string result)>;
    void invokeMethodAnsweringOnQueue(std::optional<std::string> objectName, std::optional<std::string> method,
                                      foundation::Json arguments, ResultHandler handler);

    // Hands what scripts pass to `sendToHost(channel, text[, words, strings])` to `handler`, on the engine's queue,
    // while they run; applies to every request made after this call.
    void setHostMessageHandler(V8Wrapper::HostMessageHandler handler);
    // How long the engine waits, after its last request, before it gives its garbage back; applies
    // from now on, also to the last request served. A release runs once per quiet spell: an engine
    // that has released and served nothing since does not release again.
    void setIdleReleaseDelay(dispatch::Seconds delay);
    dispatch::Seconds idleReleaseDelay() const { return dispatch::Seconds(m_idleReleaseDelaySeconds.load()); }
    // How many times the engine has given its garbage back so far.
    uint64_t releases() const { return m_releases.load(); }
    // The script the idle release runs first (V8Wrapper::setScriptBeforeRelease); applies from the
    // requests made after this call on.
    void setScriptBeforeRelease(std::string script);

    const std::string& queueLabel() const { return m_queue->label(); }
    // Engines made so far in this process.
    static int64_t nrOfInstances() { return s_nrOfInstances.load(); }

private:
    V8Engine(std::string label, dispatch::Seconds executionTimeLimit);
    // Compact JSON text of the argument list, or "[]" when the list cannot be written as JSON.
    static std::string anyArrayToJSONString(const foundation::Json& arguments, bool pretty);
    void answer(ResultCallback callback, std::string result);
    // On the queue, after each request: runs V8's due tasks and arms the idle release.
    void requestServed();
    // On the queue: the release, after the idle release delay, unless a request comes first.
    void armIdleRelease();

    static std::atomic<int64_t> s_nrOfInstances;

    std::shared_ptr<dispatch::SerialQueue> m_queue;
    // Made, used and disposed on the queue only.
    std::unique_ptr<V8Wrapper> m_v8;
    // Requests served so far.
    uint64_t m_requestsServed = 0;
    // The value of `m_requestsServed` at the last release: nothing to give back while they agree.
    uint64_t m_requestsServedAtRelease = 0;
    // Releases armed so far; an armed release runs only if it is still the latest.
    uint64_t m_releasesArmed = 0;
    std::atomic<double> m_idleReleaseDelaySeconds { kIdleReleaseDelay.count() };
    std::atomic<uint64_t> m_releases { 0 };
    dispatch::Seconds m_executionTimeLimit;
};

} // namespace engine
