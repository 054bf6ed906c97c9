#include "engine/CodeTranspiler.h"

#include "engine/CompileAnswer.h"
#include "engine/EventTracker.h"
#include "engine/LineMapFromV3.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Assertions.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LaunchTrace.h"
#include "platform/foundation/NotificationCenter.h"


namespace engine {

namespace {

constexpr const char* kTranspilerLogDomain = "Transpiler";

std::optional<std::string> readFile(const std::filesystem::path& path) { return foundation::FileManager::readFile(path); }

} // namespace

std::shared_ptr<CodeTranspiler> CodeTranspiler::create(foundation::Bundle bundle)
{
    std::shared_ptr<CodeTranspiler> transpiler(new CodeTranspiler(std::move(bundle)));
    // The inferencer hands the tree and scopes over as soon as it has them, and the compiler goes on
    // generating code while they are read on other threads. The handler holds only the slot: the
    // engine must not keep its transpiler alive.
    transpiler->m_engine->setHostMessageHandler([slot = transpiler->m_handOff](const std::string& channel, std::string text, TreeWords tree) {
        if (channel != HandedOverParts::kChannel)
            return;
        std::shared_ptr<HandedOverParts> parts = HandedOverParts::read(std::move(text), std::move(tree));
        std::lock_guard lock(slot->mutex);
        slot->parts = std::move(parts);
    });
    // The engine runs these in order on its queue, so any compile sent later finds both scripts
    // and the globals loaded.
    transpiler->loadBundledJS("coffee-script");
    transpiler->loadBundledJS("inferencer");
    transpiler->loadGlobals();
    // The compiler keeps the last program it read until it reads the next one: an idle window's
    // engine lets go of it before it gives its garbage back.
    transpiler->m_engine->setScriptBeforeRelease(kForgetLastProgram);
    return transpiler;
}

CodeTranspiler::CodeTranspiler(foundation::Bundle bundle)
    : m_bundle(std::move(bundle))
    , m_engine(V8Engine::create())
    , m_codeCache(std::make_shared<ScriptCodeCache>(ScriptCodeCache::defaultFolder(), v8::V8::GetVersion()))
{
    InferenceModelFactory& factory = inferenceModelFactory();
    m_ast = factory.makePlaceholderTree();
    m_scope = factory.makeScope(nullptr, nullptr);
}

CodeTranspiler::~CodeTranspiler()
{
    VD_ASSERT_MAIN_THREAD();
    if (m_debounceTimer)
        m_debounceTimer->invalidate();
}

void CodeTranspiler::loadBundledJS(const std::string& name)
{
    auto path = m_bundle.pathForResource(name, "js", "VorlenTranspiler");
    if (!path)
        return;
    auto text = readFile(*path);
    if (!text)
        return;
    // Every window's engine runs the same text: one copy for the process.
    m_engine->evaluateCachedScript(name, ScriptSource::shared(path->string(), std::move(*text)), m_codeCache, [name](const std::string&) {
        foundation::launchMark(name == "inferencer" ? "inferencer loaded" : "compiler loaded");
        foundation::printToConsole("Loaded bundled JavaScript file '%s'\n", name.c_str());
    });
}

void CodeTranspiler::loadGlobals()
{
    m_engine->invokeMethod("Inferencer", "getGlobals", foundation::Json::array(),
                     [self = shared_from_this()](const std::string& answer) { self->handleGlobals(answer); });
}

namespace {

// The global types of the last "getGlobals" answer, which every window's inferencer answers alike:
// one table for every transpiler that holds it (the table is never changed once made), made again
// by the factory in use when the answer or the factory differs or no transpiler holds it any more.
// The factory is held, so that another one made later at its address is not taken for it. Main
// thread only.
struct SharedGlobals {
    std::shared_ptr<InferenceModelFactory> factory;
    std::string answer;
    std::weak_ptr<GlobalTypes> globals;
};

SharedGlobals& sharedGlobals()
{
    static SharedGlobals* shared = new SharedGlobals;
    return *shared;
}

} // namespace

void CodeTranspiler::handleGlobals(const std::string& answer)
{
    VD_ASSERT_MAIN_THREAD();
    SharedGlobals& shared = sharedGlobals();
    const std::shared_ptr<InferenceModelFactory> factory = sharedInferenceModelFactory();
    if (shared.factory == factory && shared.answer == answer) {
        if (std::shared_ptr<GlobalTypes> globals = shared.globals.lock()) {
            m_globals = std::move(globals);
            return;
        }
    }
    auto parsed = foundation::parseJson(answer);
    if (!parsed || !parsed->is_object()) {
        // A missing, broken or throwing inferencer: compiles still report their own failures, and
        // type inference works without global types rather than the application stopping here.
        foundation::logMessage(kTranspilerLogDomain, foundation::LogLevelWarning, "Failed to load TypeInferencer globals: answer was '%s'", answer.c_str());
        m_globals = factory->makeGlobals(foundation::Json::object());
        return;
    }
    m_globals = factory->makeGlobals(*parsed);
    shared = SharedGlobals { factory, answer, m_globals };
}

void CodeTranspiler::transpileFromString(const foundation::UString& code)
{
    VD_ASSERT_MAIN_THREAD();
    m_requestedLines = nullptr;
    m_nextCoffeeLinesToEvaluate = std::make_unique<CodeLines>(code, true);
    armDebounceTimer();
}

void CodeTranspiler::transpileFromLines(const CodeLines& lines)
{
    VD_ASSERT_MAIN_THREAD();
    if (lines.followsTextStorage()) {
        m_nextCoffeeLinesToEvaluate.reset();
        m_requestedLines = &lines;
        m_requestedLinesLifetime = lines.lifetime();
    } else {
        m_requestedLines = nullptr;
        m_nextCoffeeLinesToEvaluate = std::make_unique<CodeLines>(lines);
    }
    armDebounceTimer();
}

void CodeTranspiler::armDebounceTimer()
{
    m_isIdle = false;
    if (m_debounceTimer)
        m_debounceTimer->invalidate();
    // The timer holds the transpiler until it fires; firing drops the timer, which ends the hold.
    m_debounceTimer = dispatch::Timer::scheduled(kDebounceTime, false, [self = shared_from_this()](dispatch::Timer&) {
        std::shared_ptr<CodeTranspiler> transpiler = self;
        transpiler->debouncedTranspile();
    });
}

std::unique_ptr<CodeLines> CodeTranspiler::takeRequest()
{
    if (!m_requestedLines)
        return std::move(m_nextCoffeeLinesToEvaluate);
    const CodeLines* requested = std::exchange(m_requestedLines, nullptr);
    if (m_requestedLinesLifetime.expired())
        return nullptr;
    return std::make_unique<CodeLines>(*requested);
}

void CodeTranspiler::debouncedTranspile()
{
    VD_ASSERT_MAIN_THREAD();
    m_debounceTimer.reset();
    // One compile at a time: the waiting request is picked up once the answer has been handled.
    if (m_currentlyEvaluatingCoffeeLines)
        return;
    std::unique_ptr<CodeLines> request = takeRequest();
    if (!request) {
        // The model asked for is gone: nothing is left to compile.
        if (!m_isIdle) {
            m_isIdle = true;
            postNotification(kTranspilerIdleNotification);
            if (auto receiver = delegate())
                receiver->transpilerIdle(*this);
        }
        return;
    }
    ++m_lastId;
    foundation::launchMark("compile start");
    postNotification(kTranspilationStart);
    if (auto receiver = delegate())
        receiver->transpilationStart(*this, m_lastId);

    m_currentlyEvaluatingCoffeeLines = std::move(request);
    if (repeatsLastSuccessfulCompile(*m_currentlyEvaluatingCoffeeLines)) {
        answerFromLastSuccessfulCompile();
        return;
    }
    foundation::Json arguments = foundation::Json::array(
        { foundation::toUtf8(m_currentlyEvaluatingCoffeeLines->code()), m_cs2jsOptions, m_cs2jsOptionsEx });
    m_evaluationStartedAt = std::chrono::steady_clock::now();
    // The answer goes from the engine's thread straight to a worker that reads it: nothing of it is
    // needed on the main thread before it has been read.
    m_engine->invokeMethodAnsweringOnQueue("Inferencer", "cs2js", std::move(arguments),
                                     [self = shared_from_this(), slot = m_handOff](std::string answer) mutable {
                                         readAnswer(std::move(self), *slot, std::move(answer));
                                     });
}

void CodeTranspiler::readAnswer(std::shared_ptr<CodeTranspiler> self, HandOffSlot& slot, std::string answer)
{
    // The answer of a long program is megabytes of JSON whose parsing would hold up the window for
    // a noticeable time: it is read on a worker, and handled back on the main thread. The compile
    // stays in flight meanwhile, so requests made during the parse wait as usual. Runs on the
    // engine's queue, which also fills the slot while the compile runs.
    foundation::launchMark("compile answered");
    std::shared_ptr<HandedOverParts> parts;
    {
        std::lock_guard lock(slot.mutex);
        parts = std::move(slot.parts);
    }
    // The transpiler is only handed on, never released off the main thread.
    dispatch::globalQueue().async([self = std::move(self), answer = std::move(answer), parts = std::move(parts)]() mutable {
        CompileAnswer read = readCompileAnswer(answer, std::move(parts));
        // The tree is made here too: the factory builds what the first request after the compile
        // would otherwise build on the main thread.
        std::shared_ptr<SyntaxTree> tree;
        if (read.success)
            tree = sharedInferenceModelFactory()->makeTree(std::make_shared<const foundation::Json>(std::move((*read.success)["ast"])));
        dispatch::mainQueue().async([self = std::move(self), read = std::move(read), tree = std::move(tree)]() mutable {
            self->transpilationCallback(std::move(read), std::move(tree));
        });
    });
}

void CodeTranspiler::transpilationCallback(CompileAnswer answer, std::shared_ptr<SyntaxTree> tree)
{
    VD_ASSERT_MAIN_THREAD();
    foundation::launchMark("compile answer");
    if (answer.success)
        transpilationSucceeded(std::move(*answer.success), std::move(tree));
    else
        transpilationFailed(answer.failure);
    compileEnded();
}

bool CodeTranspiler::repeatsLastSuccessfulCompile(const CodeLines& request) const
{
    return m_coffeeLines && m_lastSuccessfulId >= 0 && request.code() == m_coffeeLines->code();
}

void CodeTranspiler::answerFromLastSuccessfulCompile()
{
    // The compiler's answer depends on the text alone: the one of the last successful compile
    // stands, under this compile's id. Its duration stays the time that text took to compile.
    m_lastSuccessfulId = m_lastId;
    const size_t idEnd = m_javaScript.find(';');
    m_javaScript = kCompiledCodeIdPrefix + std::to_string(m_lastId)
        + (idEnd == std::string::npos ? ";" + m_javaScript : m_javaScript.substr(idEnd));
    m_coffeeLines = std::shared_ptr<CodeLines>(std::move(m_currentlyEvaluatingCoffeeLines));
    postNotification(kTranspilationSuccessNotification);
    if (auto receiver = delegate())
        receiver->transpilationComplete(*this);
    compileEnded();
}

void CodeTranspiler::compileEnded()
{
    if (hasPendingCoffeeScript()) {
        armDebounceTimer();
        return;
    }
    m_isIdle = true;
    postNotification(kTranspilerIdleNotification);
    if (auto receiver = delegate())
        receiver->transpilerIdle(*this);
}

void CodeTranspiler::transpilationFailed(const foundation::Json& failure)
{
    m_currentlyEvaluatingCoffeeLines.reset();
    postNotification(kTranspilationFailureNotification, failure);
    if (auto receiver = delegate())
        receiver->transpilationFailed(*this, failure);
}

void CodeTranspiler::transpilationSucceeded(foundation::Json answer, std::shared_ptr<SyntaxTree> tree)
{
    InferenceModelFactory& factory = inferenceModelFactory();
    // The previous compile's tree, scopes and maps run to megabytes on large programs, and freeing
    // them takes longer than a frame: they are handed to the global queue and freed there. Readers
    // still holding a part of them keep it alive as before (the counts are atomic).
    struct Retired {
        std::shared_ptr<SyntaxTree> ast;
        std::shared_ptr<ScopeTree> scope;
        foundation::Json info;
        foundation::Json sourceMap;
    };
    auto retired = std::make_unique<Retired>(Retired { std::move(m_ast), std::move(m_scope), std::move(m_info), std::move(m_sourceMap) });
    m_lastSuccessfulId = m_lastId;
    // By now the compiler's functions for a whole program have run: their compiled form goes into
    // the cache with the scripts' own, so that the next launch's first compile needs no compiling.
    if (!m_codeCacheStored) {
        m_codeCacheStored = true;
        m_engine->storeCodeCaches(m_codeCache);
    }
    m_javaScript = kCompiledCodeIdPrefix + std::to_string(m_lastId) + ";" + answer["js"].get_ref<const std::string&>();
    m_ast = std::move(tree);
    m_info = std::move(answer["info"]);
    m_v3SourceMap = std::move(answer["v3SourceMap"].get_ref<std::string&>());
    auto lineMap = answer.find("sourceMap");
    m_sourceMapIsPending = lineMap == answer.end();
    m_sourceMap = m_sourceMapIsPending ? foundation::Json::object() : std::move(*lineMap);
    m_coffeeLines = std::shared_ptr<CodeLines>(std::move(m_currentlyEvaluatingCoffeeLines));
    auto scope = answer.find("scope");
    const bool hasScope = scope != answer.end() && scope->is_object();
    m_scope = factory.makeScope(hasScope ? std::make_shared<const foundation::Json>(std::move(*scope)) : nullptr, m_globals);

    dispatch::globalQueue().async([retired = std::shared_ptr<Retired>(std::move(retired))]() mutable { retired.reset(); });

    m_duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_evaluationStartedAt).count();
    if (EventTracker* tracker = eventTracker())
        tracker->trackEvent("app|compile|time", static_cast<double>(static_cast<float>(m_duration * 1000.0)));

    postNotification(kTranspilationSuccessNotification);
    if (auto receiver = delegate())
        receiver->transpilationComplete(*this);
    m_currentlyEvaluatingCoffeeLines.reset();
}

const foundation::Json& CodeTranspiler::sourceMap() const
{
    VD_ASSERT_MAIN_THREAD();
    if (m_sourceMapIsPending) {
        m_sourceMap = lineMapFromV3SourceMap(m_v3SourceMap);
        m_sourceMapIsPending = false;
    }
    return m_sourceMap;
}

void CodeTranspiler::postNotification(const char* name, foundation::Json info)
{
    foundation::NotificationCenter::defaultCenter().post(name, this, std::move(info));
}

} // namespace engine
