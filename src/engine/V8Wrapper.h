#pragma once
// One V8 isolate with one context whose global object carries `print`, `console.log`,
// `console.warn` and `sendToHost`. Evaluates scripts and calls functions of named global objects; every result
// comes back as JSON text, or as the empty string when there is none. Not thread-safe: it belongs
// to the thread that made it (its owner `V8Engine` makes, uses and disposes it on one serial
// queue, whose worker thread never changes), and debug builds check every call against it.

#include "engine/ArrayBufferAllocator.h"
#include "engine/ExecutionWatchdog.h"
#include "engine/ScriptResult.h"
#include "engine/ScriptCodeCache.h"
#include "engine/ScriptSource.h"
#include "engine/TreeWords.h"
#include "platform/foundation/Assertions.h"

#include <v8.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class V8Wrapper {
public:
    // How long one evaluate or invoke may run before the watchdog stops it. The compiler's time
    // grows faster than the program: about 0.05 s for 200 lines, 1.3 s for 2000 and 23 s for
    // 10,000 dense lines on a development machine. A minute leaves every real program room, even
    // on a loaded machine, and still ends a script that never stops (a `while (true)` loop), after
    // which the engine takes the next request as usual.
    static constexpr dispatch::Seconds kDefaultExecutionTimeLimit { 60.0 };

    explicit V8Wrapper(dispatch::Seconds executionTimeLimit = kDefaultExecutionTimeLimit);
    virtual ~V8Wrapper();
    V8Wrapper(const V8Wrapper&) = delete;
    V8Wrapper& operator=(const V8Wrapper&) = delete;

    // The JSON text of the script's completion value, or "" when it does not compile, throws, is
    // stopped by the watchdog, or when there is no context.
    std::string evaluate(const std::string& script);
    // Calls `method` of the global object `objectName` with the elements of `argumentsJson` (the
    // text of a JSON array), the global object as receiver; the JSON text of the return value
    // ("undefined" when it returns nothing), or "".
    std::string invoke(const std::optional<std::string>& method, const std::optional<std::string>& objectName,
                       const std::string& argumentsJson);

    // The same calls with the kind of failure kept: a compile error, a missing object or method,
    // bad arguments, an exception, a stop by the watchdog. They print the messages of the calls
    // above but log nothing; `evaluate` and `invoke` log each failure once, by its kind.
    ScriptResult evaluateScript(const std::string& script);
    // Compiles `script` without running it: none when it is valid JavaScript, else the compile
    // error with its line, counted from 1 ("SyntaxError: Unexpected token '<' (line 1)"). A
    // wrapper without a context answers that it has none.
    std::optional<std::string> syntaxError(const std::string& script);
    ScriptResult invokeMethod(const std::optional<std::string>& method, const std::optional<std::string>& objectName,
                              const std::string& argumentsJson);

    // Evaluates a bundled script as `evaluateScript` does, compiled from `cache`'s data for `name`
    // when the cache holds data V8 accepts for this source and this V8. A script compiled from its
    // source is remembered until `storeCodeCaches`. The isolate reads the script's text from the
    // shared source itself (ScriptSource::toV8) and keeps it alive as long as it needs it.
    ScriptResult evaluateCachedScript(const std::string& name, const std::shared_ptr<const ScriptSource>& script, const ScriptCodeCache& cache);
    // Writes what V8 has compiled by now of each script `evaluateCachedScript` had to compile from
    // its source (the functions run since are in it too, so this is best called once they have
    // run), then forgets them.
    void storeCodeCaches(const ScriptCodeCache& cache);
    // How many scripts were compiled from their source and wait for `storeCodeCaches`.
    size_t scriptsAwaitingCodeCache() const { return m_uncachedScripts.size(); }

    // Receives what a running script hands over early with `sendToHost(channel, text)` (both
    // strings), on this wrapper's thread, while the script runs. A syntax tree comes as two more
    // arguments, an Int32Array of its words and an array of its strings (see TreeWords.h), which
    // arrive as `tree`; without them, or when they are not of those kinds, `tree` is empty.
    using HostMessageHandler = std::function<void(const std::string& channel, std::string text, TreeWords tree)>;
    void setHostMessageHandler(HostMessageHandler handler) { m_hostMessageHandler = std::move(handler); }

    // Runs the tasks V8 posted for this isolate's thread that are due by now (the garbage
    // collector's next steps, finalization callbacks). V8 runs none of them by itself: left alone
    // they pile up and the heap never shrinks after a burst of work.
    void runPendingTasks();
    // Collects all the garbage it can and hands the freed pages back to the system, as V8's own
    // memory reducer would after a quiet while. For an engine with nothing to do. The script set
    // with `setScriptBeforeRelease` runs first.
    void releaseMemory();
    // A script that lets go of what the loaded scripts keep only for their last request (a
    // compiler's state of the last program it read), run at the start of every `releaseMemory`;
    // its result is ignored. None by default.
    void setScriptBeforeRelease(std::string script) { m_scriptBeforeRelease = std::move(script); }

    // Disposes the isolate; later calls answer "". Runs at destruction too.
    void dispose();
    bool hasContext() const { return m_hasContext; }

    // Disposes V8 and shuts the process-wide platform down. Nothing may use V8 afterwards.
    static void teardown();

protected:
    struct DeferSetup {};
    // For subclasses that change how the context is made: they run `setup()` from their own
    // constructor, once their overrides are in place.
    V8Wrapper(dispatch::Seconds executionTimeLimit, DeferSetup);
    void setup();
    // Makes the context and its global object; on failure writes "Error creating context" to
    // standard error and leaves the wrapper without a context.
    virtual void createContext();
    v8::Isolate* isolate() const { return m_isolate; }
    void adoptContext(v8::Local<v8::Context> context);

private:
    // JSON.stringify of `value` in the context entered, or nothing. Called inside an entry of the
    // isolate with the context entered (see IsolateEntry).
    v8::MaybeLocal<v8::String> toJson(v8::Local<v8::Value> value);
    // Runs a compiled script in the context; the JSON text of its completion value or why there is none.
    ScriptResult runScript(v8::Local<v8::Context> ctx, v8::Local<v8::Script> compiled, const v8::TryCatch& tryCatch);
    // The value's JSON text, or why there is none.
    ScriptResult jsonResult(v8::Local<v8::Value> value, const v8::TryCatch& tryCatch);
    // The failure of a run or call that gave no value: stopped by the watchdog, or an exception.
    ScriptResult failedRun(const v8::TryCatch& tryCatch);
    static void sendToHost(const v8::FunctionCallbackInfo<v8::Value>& args);

    v8::Isolate* m_isolate = nullptr;
    v8::Eternal<v8::Context> m_context;
    bool m_hasContext = false;
    ArrayBufferAllocator m_arrayBufferAllocator;
    dispatch::Seconds m_executionTimeLimit;
    std::unique_ptr<ExecutionWatchdog> m_watchdog;
    HostMessageHandler m_hostMessageHandler;
    std::string m_scriptBeforeRelease;
    // Scripts compiled from source by `evaluateCachedScript`, whose compiled form is not stored yet.
    struct UncachedScript {
        std::string name;
        std::shared_ptr<const ScriptSource> source;
        v8::Global<v8::UnboundScript> script;
    };
    std::vector<UncachedScript> m_uncachedScripts;
    // The thread that made the isolate; every later use must come from it (the engine's queue).
    foundation::ThreadAffinity m_thread;
};

// The text of a V8 UTF-8 value, or "<string conversion failed>".
const char* ToCString(const v8::String::Utf8Value& value);

} // namespace engine
