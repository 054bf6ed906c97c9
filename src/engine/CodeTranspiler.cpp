#include "engine/CodeTranspiler.h"

#include "engine/CompileAnswer.h"
#include "engine/EventTracker.h"
#include "engine/LineMapFromV3.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Assertions.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LaunchTrace.h"
#include "platform/foundation/NotificationCenter.h"

#include <fstream>
#include <sstream>

namespace engine {

namespace {

constexpr const char* kTranspilerLogDomain = "Transpiler";

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return text.str();
}

} // namespace

std::shared_ptr<CodeTranspiler> CodeTranspiler::create(foundation::Bundle bundle)
{
    std::shared_ptr<CodeTranspiler> transpiler(new CodeTranspiler(std::move(bundle)));
    // The inferencer hands the tree and scopes over as soon as it has them, and the compiler goes on
    // generating code while they are read on other threads. The handler holds only the slot: the
    // engine must not keep its transpiler alive.
    transpiler->v8->setHostMessageHandler([slot = transpiler->m_handOff](const std::string& channel, std::string text) {
        if (channel != HandedOverParts::kChannel)
            return;
        std::shared_ptr<HandedOverParts> parts = HandedOverParts::read(std::move(text));
        std::lock_guard lock(slot->mutex);
        slot->parts = std::move(parts);
    });
    // The engine runs these in order on its queue, so any compile sent later finds both scripts
    // and the globals loaded.
    transpiler->loadBundledJS("coffee-script");
    transpiler->loadBundledJS("inferencer");
    transpiler->loadGlobals();
    return transpiler;
}

CodeTranspiler::CodeTranspiler(foundation::Bundle bundle)
    : m_bundle(std::move(bundle))
    , v8(V8Engine::create())
    , m_codeCache(std::make_shared<ScriptCodeCache>(ScriptCodeCache::defaultFolder(), v8::V8::GetVersion()))
{
    InferenceModelFactory& factory = inferenceModelFactory();
    _ast = factory.makePlaceholderTree();
    _scope = factory.makeScope(nullptr, nullptr);
}

CodeTranspiler::~CodeTranspiler()
{
    VD_ASSERT_MAIN_THREAD();
    if (debounceTimer)
        debounceTimer->invalidate();
}

void CodeTranspiler::loadBundledJS(const std::string& name)
{
    auto path = m_bundle.pathForResource(name, "js", "VorlenTranspiler");
    if (!path)
        return;
    auto text = readFile(*path);
    if (!text)
        return;
    v8->evaluateCachedScript(name, std::move(*text), m_codeCache, [name](const std::string&) {
        foundation::launchMark(name == "inferencer" ? "inferencer loaded" : "compiler loaded");
        foundation::printToConsole("Loaded bundled JavaScript file '%s'\n", name.c_str());
    });
}

void CodeTranspiler::loadGlobals()
{
    v8->invokeMethod("Inferencer", "getGlobals", foundation::Json::array(),
                     [self = shared_from_this()](const std::string& answer) { self->handleGlobals(answer); });
}

void CodeTranspiler::handleGlobals(const std::string& answer)
{
    VD_ASSERT_MAIN_THREAD();
    auto parsed = foundation::parseJson(answer);
    if (!parsed || !parsed->is_object()) {
        // A missing, broken or throwing inferencer: compiles still report their own failures, and
        // type inference works without global types rather than the application stopping here.
        foundation::logMessage(kTranspilerLogDomain, foundation::LogLevelWarning, "Failed to load TypeInferencer globals: answer was '%s'", answer.c_str());
        _globals = inferenceModelFactory().makeGlobals(foundation::Json::object());
        return;
    }
    _globals = inferenceModelFactory().makeGlobals(*parsed);
}

void CodeTranspiler::transpileFromString(const foundation::UString& code)
{
    VD_ASSERT_MAIN_THREAD();
    m_requestedLines = nullptr;
    nextCoffeeLinesToEvaluate = std::make_unique<CodeLines>(code, true);
    armDebounceTimer();
}

void CodeTranspiler::transpileFromLines(const CodeLines& lines)
{
    VD_ASSERT_MAIN_THREAD();
    if (lines.followsTextStorage()) {
        nextCoffeeLinesToEvaluate.reset();
        m_requestedLines = &lines;
        m_requestedLinesLifetime = lines.lifetime();
    } else {
        m_requestedLines = nullptr;
        nextCoffeeLinesToEvaluate = std::make_unique<CodeLines>(lines);
    }
    armDebounceTimer();
}

void CodeTranspiler::armDebounceTimer()
{
    _isIdle = false;
    if (debounceTimer)
        debounceTimer->invalidate();
    // The timer holds the transpiler until it fires; firing drops the timer, which ends the hold.
    debounceTimer = dispatch::Timer::scheduled(kDebounceTime, false, [self = shared_from_this()](dispatch::Timer&) {
        std::shared_ptr<CodeTranspiler> transpiler = self;
        transpiler->debouncedTranspile();
    });
}

std::unique_ptr<CodeLines> CodeTranspiler::takeRequest()
{
    if (!m_requestedLines)
        return std::move(nextCoffeeLinesToEvaluate);
    const CodeLines* requested = std::exchange(m_requestedLines, nullptr);
    if (m_requestedLinesLifetime.expired())
        return nullptr;
    return std::make_unique<CodeLines>(*requested);
}

void CodeTranspiler::debouncedTranspile()
{
    VD_ASSERT_MAIN_THREAD();
    debounceTimer.reset();
    // One compile at a time: the waiting request is picked up once the answer has been handled.
    if (currentlyEvaluatingCoffeeLines)
        return;
    std::unique_ptr<CodeLines> request = takeRequest();
    if (!request) {
        // The model asked for is gone: nothing is left to compile.
        if (!_isIdle) {
            _isIdle = true;
            postNotification(kTranspilerIdleNotification);
            if (auto receiver = delegate())
                receiver->transpilerIdle(*this);
        }
        return;
    }
    ++_lastId;
    foundation::launchMark("compile start");
    postNotification(kTranspilationStart);
    if (auto receiver = delegate())
        receiver->transpilationStart(*this, _lastId);

    currentlyEvaluatingCoffeeLines = std::move(request);
    if (repeatsLastSuccessfulCompile(*currentlyEvaluatingCoffeeLines)) {
        answerFromLastSuccessfulCompile();
        return;
    }
    foundation::Json arguments = foundation::Json::array(
        { foundation::toUtf8(currentlyEvaluatingCoffeeLines->code()), m_cs2jsOptions, m_cs2jsOptionsEx });
    evaluationStartedAt = std::chrono::steady_clock::now();
    // The answer goes from the engine's thread straight to a worker that reads it: nothing of it is
    // needed on the main thread before it has been read.
    v8->invokeMethodAnsweringOnQueue("Inferencer", "cs2js", std::move(arguments),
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
    return _coffeeLines && _lastSuccessfulId >= 0 && request.code() == _coffeeLines->code();
}

void CodeTranspiler::answerFromLastSuccessfulCompile()
{
    // The compiler's answer depends on the text alone: the one of the last successful compile
    // stands, under this compile's id. Its duration stays the time that text took to compile.
    _lastSuccessfulId = _lastId;
    const size_t idEnd = _js.find(';');
    _js = kCompiledCodeIdPrefix + std::to_string(_lastId) + (idEnd == std::string::npos ? ";" + _js : _js.substr(idEnd));
    _coffeeLines = std::shared_ptr<CodeLines>(std::move(currentlyEvaluatingCoffeeLines));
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
    _isIdle = true;
    postNotification(kTranspilerIdleNotification);
    if (auto receiver = delegate())
        receiver->transpilerIdle(*this);
}

void CodeTranspiler::transpilationFailed(const foundation::Json& failure)
{
    currentlyEvaluatingCoffeeLines.reset();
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
    auto retired = std::make_unique<Retired>(Retired { std::move(_ast), std::move(_scope), std::move(_info), std::move(_sourceMap) });
    _lastSuccessfulId = _lastId;
    // By now the compiler's functions for a whole program have run: their compiled form goes into
    // the cache with the scripts' own, so that the next launch's first compile needs no compiling.
    if (!m_codeCacheStored) {
        m_codeCacheStored = true;
        v8->storeCodeCaches(m_codeCache);
    }
    _js = kCompiledCodeIdPrefix + std::to_string(_lastId) + ";" + answer["js"].get_ref<const std::string&>();
    _ast = std::move(tree);
    _info = std::move(answer["info"]);
    _v3SourceMap = std::move(answer["v3SourceMap"].get_ref<std::string&>());
    auto lineMap = answer.find("sourceMap");
    _sourceMapIsPending = lineMap == answer.end();
    _sourceMap = _sourceMapIsPending ? foundation::Json::object() : std::move(*lineMap);
    _coffeeLines = std::shared_ptr<CodeLines>(std::move(currentlyEvaluatingCoffeeLines));
    auto scope = answer.find("scope");
    const bool hasScope = scope != answer.end() && scope->is_object();
    _scope = factory.makeScope(hasScope ? std::make_shared<const foundation::Json>(std::move(*scope)) : nullptr, _globals);

    dispatch::globalQueue().async([retired = std::shared_ptr<Retired>(std::move(retired))]() mutable { retired.reset(); });

    _duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - evaluationStartedAt).count();
    if (EventTracker* tracker = eventTracker())
        tracker->trackEvent("app|compile|time", static_cast<double>(static_cast<float>(_duration * 1000.0)));

    postNotification(kTranspilationSuccessNotification);
    if (auto receiver = delegate())
        receiver->transpilationComplete(*this);
    currentlyEvaluatingCoffeeLines.reset();
}

const foundation::Json& CodeTranspiler::sourceMap() const
{
    VD_ASSERT_MAIN_THREAD();
    if (_sourceMapIsPending) {
        _sourceMap = lineMapFromV3SourceMap(_v3SourceMap);
        _sourceMapIsPending = false;
    }
    return _sourceMap;
}

void CodeTranspiler::postNotification(const char* name, foundation::Json info)
{
    foundation::NotificationCenter::defaultCenter().post(name, this, std::move(info));
}

} // namespace engine
