#pragma once
// The compile pipeline of one editor. Takes snapshots of the editor's lines, waits until typing
// pauses for `kDebounceTime`, and sends the text to the compiler scripts in its own `V8Engine`,
// one compile at a time, always the latest text. Keeps the JavaScript, syntax tree, scope tree,
// info object and source maps of the last successful compile, and announces every start,
// success, failure and return to idle as a notification (object: the transpiler) followed by a
// delegate call. Everything here runs on the main thread.

#include "engine/CodeLines.h"
#include "engine/CompileAnswer.h"
#include "engine/InferenceModels.h"
#include "engine/V8Engine.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

class CodeTranspiler;

class CodeTranspilerDelegate {
public:
    virtual ~CodeTranspilerDelegate() = default;
    virtual void transpilationStart(CodeTranspiler& transpiler, int64_t id) {}
    virtual void transpilationComplete(CodeTranspiler& transpiler) {}
    // `failure`: the compiler's error object, or the fallback dictionary (see TranspileFailure.h).
    virtual void transpilationFailed(CodeTranspiler& transpiler, const foundation::Json& failure) {}
    virtual void transpilerIdle(CodeTranspiler& transpiler) {}
};

class CodeTranspiler : public std::enable_shared_from_this<CodeTranspiler> {
public:
    static constexpr const char* kTranspilationStart = "kNotifyIdCodeTranspilerStart";
    static constexpr const char* kTranspilationSuccessNotification = "kNotifyIdCodeTranspilerTranspileSuccess";
    static constexpr const char* kTranspilationFailureNotification = "kNotifyIdCodeTranspilerTranspileFailure";
    static constexpr const char* kTranspilerIdleNotification = "kNotifyIdCodeTranspilerIdle";
    static constexpr dispatch::Seconds kDebounceTime { 0.025 };
    static constexpr const char* kCompiledCodeIdPrefix = "window.__vorlenClientCodeId = ";
    // What the engine runs before an idle release: the compiler scripts let go of the last program
    // they read. A stand-in inferencer without the function is left alone.
    static constexpr const char* kForgetLastProgram
        = "typeof Inferencer === 'object' && typeof Inferencer.forgetLastProgram === 'function' && Inferencer.forgetLastProgram()";

    // Makes the engine and loads "coffee-script.js", then "inferencer.js" from the folder
    // "VorlenTranspiler" of `bundle`, then the global types; returns at once.
    static std::shared_ptr<CodeTranspiler> create(foundation::Bundle bundle = foundation::Bundle::main());
    ~CodeTranspiler();

    // None before the first successful compile.
    std::shared_ptr<CodeLines> coffeeLines() const { return m_coffeeLines; }
    const std::string& javaScript() const { return m_javaScript; }
    // None until the global types have been loaded.
    std::shared_ptr<GlobalTypes> globals() const { return m_globals; }
    std::shared_ptr<SyntaxTree> ast() const { return m_ast; }
    std::shared_ptr<ScopeTree> scope() const { return m_scope; }
    const foundation::Json& info() const { return m_info; }
    // The compiler's line map (see SourceMap.h). The engine answers it only as the v3 map, from which
    // it is rebuilt when first asked for after each compile: only runtime errors read it.
    const foundation::Json& sourceMap() const;
    const std::string& v3SourceMap() const { return m_v3SourceMap; }
    // Seconds from sending to handling the last successful compile.
    double duration() const { return m_duration; }
    bool hasPendingCoffeeScript() const { return m_nextCoffeeLinesToEvaluate != nullptr || m_requestedLines != nullptr; }
    int64_t lastId() const { return m_lastId; }
    int64_t lastSuccessfulId() const { return m_lastSuccessfulId; }
    // A compile started after the last success is in flight or failed.
    bool isStale() const { return m_lastSuccessfulId < m_lastId; }
    bool isIdle() const { return m_isIdle; }

    std::shared_ptr<CodeTranspilerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CodeTranspilerDelegate> delegate) { m_delegate = std::move(delegate); }

    void transpileFromString(const foundation::UString& code);
    // Queues `lines` (a newer request replaces a waiting one) and re-arms the debounce timer. A
    // model that follows a text storage changes with every keystroke: it is read when the compile
    // starts, so typing copies nothing, and a model destroyed before then leaves nothing to
    // compile. Any other model is copied at once.
    void transpileFromLines(const CodeLines& lines);

    // The options of every compile: the compiler's own, and what the inferencer should answer.
    const foundation::Json& cs2jsOptions() const { return m_cs2jsOptions; }
    const foundation::Json& cs2jsOptionsEx() const { return m_cs2jsOptionsEx; }

    // The script engine; its queue runs the compiles.
    V8Engine& engine() const { return *m_engine; }

private:
    explicit CodeTranspiler(foundation::Bundle bundle);
    void loadBundledJS(const std::string& name);
    void loadGlobals();
    void handleGlobals(const std::string& answer);
    void debouncedTranspile();
    void armDebounceTimer();
    // The waiting request as a model of its own, taken from the caller's live model if it waits
    // there; none when nothing waits or that model is gone.
    std::unique_ptr<CodeLines> takeRequest();
    struct HandOffSlot;
    // Reads a compile's `answer` on a worker, with the parts `slot` holds for it, and hands the
    // result to the main thread. Called on the engine's queue.
    static void readAnswer(std::shared_ptr<CodeTranspiler> self, HandOffSlot& slot, std::string answer);
    // `tree`: the syntax tree of a success's "ast", built where the answer was read.
    void transpilationCallback(CompileAnswer answer, std::shared_ptr<SyntaxTree> tree);
    // Takes the parts of `answer` over without copying them: a large program's tree and maps run to
    // megabytes, and this runs on the main thread.
    void transpilationSucceeded(foundation::Json answer, std::shared_ptr<SyntaxTree> tree);
    void transpilationFailed(const foundation::Json& failure);
    // Whether `request` holds the text of the last successful compile: a preview's new page asks
    // for the program it already had, and the compiler need not run again.
    bool repeatsLastSuccessfulCompile(const CodeLines& request) const;
    // Ends the compile in flight with the answer of the last successful one.
    void answerFromLastSuccessfulCompile();
    // After a compile's answer: the next request's debounce, or the return to idle.
    void compileEnded();
    void postNotification(const char* name, foundation::Json info = foundation::Json::object());

    foundation::Bundle m_bundle;
    std::shared_ptr<V8Engine> m_engine;
    // V8's compiled form of the compiler and the inferencer, kept between launches; stored once,
    // after this transpiler's first successful compile.
    std::shared_ptr<const ScriptCodeCache> m_codeCache;
    bool m_codeCacheStored = false;
    std::chrono::steady_clock::time_point m_evaluationStartedAt = std::chrono::steady_clock::now();
    std::unique_ptr<CodeLines> m_currentlyEvaluatingCoffeeLines;
    std::unique_ptr<CodeLines> m_nextCoffeeLinesToEvaluate;
    // A waiting request on a caller's live model, copied only when its compile starts.
    const CodeLines* m_requestedLines = nullptr;
    foundation::LifetimeHandle m_requestedLinesLifetime;
    std::shared_ptr<dispatch::Timer> m_debounceTimer;
    foundation::Json m_cs2jsOptions = { { "sourceMap", true } };
    foundation::Json m_cs2jsOptionsEx = { { "returnScope", true }, { "returnAST", true }, { "returnGlobals", false }, { "returnLineMap", false } };

    std::shared_ptr<GlobalTypes> m_globals;
    std::shared_ptr<CodeLines> m_coffeeLines;
    std::string m_javaScript;
    std::shared_ptr<SyntaxTree> m_ast;
    std::shared_ptr<ScopeTree> m_scope;
    foundation::Json m_info = foundation::Json::object();
    mutable foundation::Json m_sourceMap = foundation::Json::object();
    // The last success answered no line map: `m_sourceMap` is still to be rebuilt from the v3 map.
    mutable bool m_sourceMapIsPending = false;
    std::string m_v3SourceMap;
    double m_duration = 0;
    int64_t m_lastSuccessfulId = -1;
    int64_t m_lastId = -1;
    bool m_isIdle = true;
    std::weak_ptr<CodeTranspilerDelegate> m_delegate;

    // The parts the compile in flight has handed over so far; set on the engine's thread, taken on
    // the main thread with the answer they belong to.
    struct HandOffSlot {
        std::mutex mutex;
        std::shared_ptr<HandedOverParts> parts;
    };
    std::shared_ptr<HandOffSlot> m_handOff = std::make_shared<HandOffSlot>();
};

} // namespace engine
