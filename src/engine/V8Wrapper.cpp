#include "engine/V8Wrapper.h"

#include "engine/EngineFlags.h"
#include "engine/IsolateEntry.h"
#include "engine/StringBytes.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LaunchTrace.h"

#include <libplatform/libplatform.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

namespace {

constexpr const char* kV8LogDomain = "V8Engine";

// Process-wide: made by the first wrapper's set-up, alive until `teardown` or the process end.
// Deliberately never destroyed by a static destructor: an engine whose last reference went away
// on its own thread may still be disposing its isolate while the process exits, and the isolate
// needs the platform (its page allocator) to the very end.
v8::Platform* v8_platform = nullptr;
std::once_flag v8_platformOnce;

// Isolates being disposed right now. The process waits for them at exit (for a bounded time), so
// that exiting never tears the ground from under a disposal running on an engine thread.
struct Disposals {
    std::mutex mutex;
    std::condition_variable done;
    int inFlight = 0;
};
Disposals& disposals()
{
    static Disposals* d = new Disposals;
    return *d;
}

void waitForDisposalsAtExit()
{
    Disposals& d = disposals();
    std::unique_lock lock(d.mutex);
    d.done.wait_for(lock, std::chrono::seconds(5), [&] { return d.inFlight == 0; });
}

void initializeV8Once()
{
    std::call_once(v8_platformOnce, [] {
        applyProcessEngineFlags();
        v8::V8::InitializeICU();
        v8_platform = v8::platform::NewDefaultPlatform(0).release();
        v8::V8::InitializePlatform(v8_platform);
        v8::V8::Initialize();
        std::atexit(waitForDisposalsAtExit);
    });
}

v8::Local<v8::String> newString(v8::Isolate* isolate, const std::string& text)
{
    return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()))
        .ToLocalChecked();
}

// `print`, `console.log` and `console.warn`: each argument behind the "<<v8>> " prefix, one blank
// between arguments, one line break after the last; nothing at all without arguments.
void print(const v8::FunctionCallbackInfo<v8::Value>& args)
{
    if (args.Length() == 0)
        return;
    v8::Isolate* isolate = args.GetIsolate();
    IsolateEntry entry(isolate);
    std::string line;
    for (int i = 0; i < args.Length(); ++i) {
        if (i > 0)
            line += ' ';
        v8::String::Utf8Value text(isolate, args[i]);
        line += "<<v8>> ";
        if (*text)
            line.append(*text, static_cast<size_t>(text.length())); // whole, NUL characters included
        else
            line += ToCString(text);
    }
    line += '\n';
    foundation::writeToConsole(line);
}

} // namespace

const char* ToCString(const v8::String::Utf8Value& value) { return *value ? *value : "<string conversion failed>"; }

V8Wrapper::V8Wrapper(dispatch::Seconds executionTimeLimit) : V8Wrapper(executionTimeLimit, DeferSetup {}) { setup(); }

V8Wrapper::V8Wrapper(dispatch::Seconds executionTimeLimit, DeferSetup) : m_executionTimeLimit(executionTimeLimit) {}

V8Wrapper::~V8Wrapper() { dispose(); }

void V8Wrapper::setup()
{
    VD_ASSERT_OWN_THREAD(m_thread, "A script engine");
    foundation::launchMark("v8 setup");
    initializeV8Once();
    foundation::launchMark("v8 initialized");
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = &m_arrayBufferAllocator;
    m_isolate = v8::Isolate::New(params);
    m_watchdog = std::make_unique<ExecutionWatchdog>(m_isolate, m_executionTimeLimit);
    createContext();
    evaluate("print('V8 up and running.');");
    foundation::launchMark("v8 context ready");
}

void V8Wrapper::createContext()
{
    IsolateEntry entry(m_isolate);

    v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(m_isolate);
    global->Set(m_isolate, "print", v8::FunctionTemplate::New(m_isolate, print));
    v8::Local<v8::ObjectTemplate> console = v8::ObjectTemplate::New(m_isolate);
    console->Set(m_isolate, "log", v8::FunctionTemplate::New(m_isolate, print));
    console->Set(m_isolate, "warn", v8::FunctionTemplate::New(m_isolate, print));
    global->Set(m_isolate, "console", console);
    global->Set(m_isolate, "sendToHost", v8::FunctionTemplate::New(m_isolate, sendToHost, v8::External::New(m_isolate, this)));

    v8::Local<v8::Context> context = v8::Context::New(m_isolate, nullptr, global);
    if (context.IsEmpty()) {
        foundation::logMessage(kV8LogDomain, foundation::LogLevelCritical, "Error creating context");
        return;
    }
    // V8 installs its own `console` (which prints nothing without an inspector) over the one of
    // the global template; put ours back.
    entry.enterContext(context);
    v8::Local<v8::Object> consoleObject;
    if (console->NewInstance(context).ToLocal(&consoleObject))
        context->Global()->Set(context, newString(m_isolate, "console"), consoleObject).Check();
    adoptContext(context);
}

void V8Wrapper::adoptContext(v8::Local<v8::Context> context)
{
    m_context.Set(m_isolate, context);
    m_hasContext = true;
}

std::string V8Wrapper::evaluate(const std::string& script)
{
    ScriptResult result = evaluateScript(script);
    logScriptFailure(result);
    return result.jsonOrEmpty();
}

std::string V8Wrapper::invoke(const std::optional<std::string>& method, const std::optional<std::string>& objectName,
                              const std::string& argumentsJson)
{
    ScriptResult result = invokeMethod(method, objectName, argumentsJson);
    logScriptFailure(result);
    return result.jsonOrEmpty();
}

ScriptResult V8Wrapper::evaluateScript(const std::string& script)
{
    VD_ASSERT_OWN_THREAD(m_thread, "A script engine");
    // Without a context there is nothing to run in: answer as for any other failure.
    if (!m_isolate || !m_hasContext)
        return ScriptResult::failure(ScriptOutcome::NoContext);
    IsolateEntry entry(m_isolate, m_context);
    ExecutionWatchdog::Watch watch(*m_watchdog);
    v8::Local<v8::Context> ctx = entry.context();
    v8::TryCatch tryCatch(m_isolate);

    v8::Local<v8::Script> compiled;
    if (!v8::Script::Compile(ctx, newString(m_isolate, script)).ToLocal(&compiled)) {
        v8::String::Utf8Value exception(m_isolate, tryCatch.Exception());
        return ScriptResult::failure(ScriptOutcome::CompileError, ToCString(exception));
    }
    return runScript(ctx, compiled, tryCatch);
}

std::optional<std::string> V8Wrapper::syntaxError(const std::string& script)
{
    VD_ASSERT_OWN_THREAD(m_thread, "A script engine");
    if (!m_isolate || !m_hasContext)
        return std::string("no script engine");
    IsolateEntry entry(m_isolate, m_context);
    v8::Local<v8::Context> ctx = entry.context();
    v8::TryCatch tryCatch(m_isolate);
    v8::Local<v8::Script> compiled;
    if (v8::Script::Compile(ctx, newString(m_isolate, script)).ToLocal(&compiled))
        return std::nullopt;
    v8::String::Utf8Value exception(m_isolate, tryCatch.Exception());
    std::string error = ToCString(exception);
    v8::Local<v8::Message> message = tryCatch.Message();
    if (!message.IsEmpty()) {
        if (int line = message->GetLineNumber(ctx).FromMaybe(0); line > 0)
            error += " (line " + std::to_string(line) + ")";
    }
    return error;
}

ScriptResult V8Wrapper::runScript(v8::Local<v8::Context> ctx, v8::Local<v8::Script> compiled, const v8::TryCatch& tryCatch)
{
    v8::Local<v8::Value> result;
    if (!compiled->Run(ctx).ToLocal(&result)) {
        foundation::writeToConsole("Evaluate result: none.\n");
        return failedRun(tryCatch);
    }
    return jsonResult(result, tryCatch);
}

ScriptResult V8Wrapper::evaluateCachedScript(const std::string& name, const std::shared_ptr<const ScriptSource>& script,
                                             const ScriptCodeCache& cache)
{
    VD_ASSERT_OWN_THREAD(m_thread, "A script engine");
    if (!m_isolate || !m_hasContext)
        return ScriptResult::failure(ScriptOutcome::NoContext);
    // Read (and checked) before V8 is entered: V8 trusts the data's own checks only so far.
    const std::optional<std::string> data = cache.load(name, script->text());
    IsolateEntry entry(m_isolate, m_context);
    ExecutionWatchdog::Watch watch(*m_watchdog);
    v8::Local<v8::Context> ctx = entry.context();
    v8::TryCatch tryCatch(m_isolate);

    v8::Local<v8::String> text;
    if (!ScriptSource::toV8(m_isolate, script).ToLocal(&text))
        return ScriptResult::failure(ScriptOutcome::CompileError, "the script is too long");
    v8::ScriptOrigin origin(m_isolate, newString(m_isolate, name + ".js"));
    // The source owns the description of the data, not the bytes, which `data` keeps meanwhile.
    auto* cached = data ? new v8::ScriptCompiler::CachedData(reinterpret_cast<const uint8_t*>(data->data()), static_cast<int>(data->size()))
                        : nullptr;
    v8::ScriptCompiler::Source source(text, origin, cached);
    v8::Local<v8::Script> compiled;
    if (!v8::ScriptCompiler::Compile(ctx, &source, cached ? v8::ScriptCompiler::kConsumeCodeCache : v8::ScriptCompiler::kNoCompileOptions)
             .ToLocal(&compiled)) {
        v8::String::Utf8Value exception(m_isolate, tryCatch.Exception());
        return ScriptResult::failure(ScriptOutcome::CompileError, ToCString(exception));
    }
    // Data of another build of V8, of other flags or for another source is refused by V8 itself,
    // which then compiles from the source; the fresh data replaces it later.
    if (cache.isEnabled() && (!cached || source.GetCachedData()->rejected))
        m_uncachedScripts.push_back({ name, script, v8::Global<v8::UnboundScript>(m_isolate, compiled->GetUnboundScript()) });
    return runScript(ctx, compiled, tryCatch);
}

void V8Wrapper::storeCodeCaches(const ScriptCodeCache& cache)
{
    VD_ASSERT_OWN_THREAD(m_thread, "A script engine");
    if (!m_isolate)
        return;
    IsolateEntry entry(m_isolate);
    for (UncachedScript& uncached : m_uncachedScripts) {
        // The handles of one script's cache go before the next script's are made.
        v8::HandleScope perScript(m_isolate);
        std::unique_ptr<v8::ScriptCompiler::CachedData> data(v8::ScriptCompiler::CreateCodeCache(uncached.script.Get(m_isolate)));
        if (data && data->length > 0)
            cache.store(uncached.name, uncached.source->text(),
                        std::string_view(reinterpret_cast<const char*>(data->data), static_cast<size_t>(data->length)));
    }
    m_uncachedScripts.clear();
}

void V8Wrapper::runPendingTasks()
{
    VD_ASSERT_OWN_THREAD(m_thread, "A script engine");
    if (!m_isolate)
        return;
    IsolateEntry entry(m_isolate);
    while (v8::platform::PumpMessageLoop(v8_platform, m_isolate, v8::platform::MessageLoopBehavior::kDoNotWait)) {
    }
}

void V8Wrapper::releaseMemory()
{
    VD_ASSERT_OWN_THREAD(m_thread, "A script engine");
    if (!m_isolate)
        return;
    if (!m_scriptBeforeRelease.empty() && m_hasContext)
        logScriptFailure(evaluateScript(m_scriptBeforeRelease));
    {
        IsolateEntry entry(m_isolate);
        m_isolate->LowMemoryNotification();
    }
    runPendingTasks();
#if defined(__GLIBC__)
    // What the collection freed outside V8's own pages (the compiler's zones, the parsed answers
    // that other threads read and dropped) goes back to the C library, which keeps freed memory
    // mapped in each thread's arena. Handing its free pages to the system is what makes an idle
    // window's process smaller; it takes a few milliseconds, and the engine has nothing to do.
    malloc_trim(0);
#endif
}

ScriptResult V8Wrapper::invokeMethod(const std::optional<std::string>& method, const std::optional<std::string>& objectName,
                                     const std::string& argumentsJson)
{
    VD_ASSERT_OWN_THREAD(m_thread, "A script engine");
    if (!m_isolate || !m_hasContext)
        return ScriptResult::failure(ScriptOutcome::NoContext);
    IsolateEntry entry(m_isolate, m_context);
    ExecutionWatchdog::Watch watch(*m_watchdog);
    v8::Local<v8::Context> ctx = entry.context();
    v8::TryCatch tryCatch(m_isolate);
    v8::Local<v8::Object> global = ctx->Global();

    // An absent name cannot name a property: the lookup fails as for an unknown one.
    const char* objectText = objectName ? objectName->c_str() : "(null)";
    v8::Local<v8::Value> object;
    if (!objectName || !global->Has(ctx, newString(m_isolate, *objectName)).FromMaybe(false)
        || !global->Get(ctx, newString(m_isolate, *objectName)).ToLocal(&object) || !object->IsObject()) {
        foundation::printToConsole("Object %s not found\n", objectText);
        return ScriptResult::failure(ScriptOutcome::ObjectNotFound, objectText);
    }
    v8::Local<v8::Object> target = object.As<v8::Object>();
    const char* methodText = method ? method->c_str() : "(null)";
    v8::Local<v8::Value> function;
    if (!method || !target->Has(ctx, newString(m_isolate, *method)).FromMaybe(false)
        || !target->Get(ctx, newString(m_isolate, *method)).ToLocal(&function) || !function->IsFunction()) {
        foundation::printToConsole("Method %s not found\n", methodText);
        return ScriptResult::failure(ScriptOutcome::MethodNotFound, std::string(objectText) + "." + methodText);
    }

    v8::Local<v8::Value> parsed;
    if (!v8::JSON::Parse(ctx, newString(m_isolate, argumentsJson)).ToLocal(&parsed) || !parsed->IsArray()) {
        foundation::printToConsole("Bad arguments (%s). Expecting a string containing a JSON Array", argumentsJson.c_str());
        return ScriptResult::failure(ScriptOutcome::BadArguments, argumentsJson);
    }
    v8::Local<v8::Array> array = parsed.As<v8::Array>();
    std::vector<v8::Local<v8::Value>> arguments(array->Length());
    for (uint32_t i = 0; i < array->Length(); ++i) {
        if (!array->Get(ctx, i).ToLocal(&arguments[i]))
            arguments[i] = v8::Undefined(m_isolate);
    }

    v8::Local<v8::Value> result;
    if (!function.As<v8::Function>()
             ->Call(ctx, global, static_cast<int>(arguments.size()), arguments.data())
             .ToLocal(&result)) {
        foundation::writeToConsole("Invoke result: none.\n");
        return failedRun(tryCatch);
    }
    return jsonResult(result, tryCatch);
}

namespace {

// The tree of `sendToHost`'s third and fourth arguments, copied out of the engine's heap (the words
// at once from the array's memory); empty when they are missing or not an Int32Array and an array
// of strings.
TreeWords handedTree(const v8::FunctionCallbackInfo<v8::Value>& args)
{
    TreeWords tree;
    if (args.Length() < 4 || !args[2]->IsInt32Array() || !args[3]->IsArray())
        return tree;
    v8::Isolate* isolate = args.GetIsolate();
    v8::Local<v8::Context> ctx = isolate->GetCurrentContext();
    v8::Local<v8::Int32Array> words = args[2].As<v8::Int32Array>();
    v8::Local<v8::Array> strings = args[3].As<v8::Array>();
    tree.words.resize(words->Length());
    if (!tree.words.empty())
        words->CopyContents(tree.words.data(), tree.words.size() * sizeof(int32_t));
    tree.strings.reserve(strings->Length());
    for (uint32_t i = 0; i < strings->Length(); ++i) {
        v8::Local<v8::Value> text;
        if (!strings->Get(ctx, i).ToLocal(&text) || !text->IsString())
            return {};
        tree.strings.push_back(utf8Bytes(isolate, text.As<v8::String>()));
    }
    return tree;
}

} // namespace

void V8Wrapper::sendToHost(const v8::FunctionCallbackInfo<v8::Value>& args)
{
    auto* wrapper = static_cast<V8Wrapper*>(args.Data().As<v8::External>()->Value());
    if (!wrapper->m_hostMessageHandler || args.Length() < 2 || !args[0]->IsString() || !args[1]->IsString())
        return;
    v8::Isolate* isolate = args.GetIsolate();
    v8::String::Utf8Value channel(isolate, args[0]);
    std::string bytes = utf8Bytes(isolate, args[1].As<v8::String>());
    wrapper->m_hostMessageHandler(std::string(*channel ? *channel : "", static_cast<size_t>(channel.length())), std::move(bytes),
                                  handedTree(args));
}

ScriptResult V8Wrapper::failedRun(const v8::TryCatch& tryCatch)
{
    if (tryCatch.HasTerminated()) {
        char limit[64];
        std::snprintf(limit, sizeof limit, "ran longer than %g s", m_executionTimeLimit.count());
        return ScriptResult::failure(ScriptOutcome::Terminated, limit);
    }
    v8::String::Utf8Value exception(m_isolate, tryCatch.Exception());
    return ScriptResult::failure(ScriptOutcome::Threw, ToCString(exception));
}

v8::MaybeLocal<v8::String> V8Wrapper::toJson(v8::Local<v8::Value> value)
{
    v8::EscapableHandleScope handleScope(m_isolate);
    v8::Local<v8::Context> ctx = m_isolate->GetCurrentContext();

    v8::Local<v8::Value> json;
    if (!ctx->Global()->Get(ctx, newString(m_isolate, "JSON")).ToLocal(&json) || !json->IsObject())
        return {};
    v8::Local<v8::Value> stringify;
    if (!json.As<v8::Object>()->Get(ctx, newString(m_isolate, "stringify")).ToLocal(&stringify)
        || !stringify->IsFunction())
        return {};
    v8::Local<v8::Value> argv[] = { value };
    v8::Local<v8::Value> text;
    if (!stringify.As<v8::Function>()->Call(ctx, json, 1, argv).ToLocal(&text))
        return {};
    // JSON.stringify of undefined (or of a function) is undefined, whose text is the word undefined.
    v8::Local<v8::String> string;
    if (!text->ToString(ctx).ToLocal(&string))
        return {};
    return handleScope.Escape(string);
}

ScriptResult V8Wrapper::jsonResult(v8::Local<v8::Value> value, const v8::TryCatch& tryCatch)
{
    v8::Local<v8::String> json;
    if (!toJson(value).ToLocal(&json)) {
        // JSON.stringify throws on cyclic values and BigInts; the watchdog may also stop it.
        if (tryCatch.HasTerminated())
            return failedRun(tryCatch);
        v8::String::Utf8Value exception(m_isolate, tryCatch.Exception());
        return ScriptResult::failure(ScriptOutcome::NotSerializable, tryCatch.HasCaught() ? ToCString(exception) : "");
    }
    return ScriptResult::success(utf8Bytes(m_isolate, json));
}

void V8Wrapper::dispose()
{
    VD_ASSERT_OWN_THREAD(m_thread, "A script engine");
    if (!m_isolate)
        return;
    if (m_watchdog)
        m_watchdog->detach();
    m_hasContext = false;
    {
        // The scripts' handles go before their isolate does.
        IsolateEntry entry(m_isolate);
        m_uncachedScripts.clear();
    }
    Disposals& d = disposals();
    {
        std::lock_guard lock(d.mutex);
        ++d.inFlight;
    }
    // The platform keeps a task queue per isolate until told the isolate is gone: without this,
    // every closed project window would leave its queue and the tasks in it behind.
    v8::platform::NotifyIsolateShutdown(v8_platform, m_isolate);
    m_isolate->Dispose();
    m_isolate = nullptr;
    {
        std::lock_guard lock(d.mutex);
        --d.inFlight;
    }
    d.done.notify_all();
}

void V8Wrapper::teardown()
{
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    delete v8_platform;
    v8_platform = nullptr;
}

} // namespace engine
