// The compile pipeline's own behaviour (debounce, ids, one compile at a time, failures), driven
// on the real main loop and the real engine with small stand-in compiler scripts.
#include "TranspilerTestSupport.h"

#include "engine/EventTracker.h"
#include "engine/JsonInferenceModels.h"
#include "engine/TranspileFailure.h"
#include "platform/dispatch/Timer.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using engine::CodeTranspiler;
using namespace enginetest;

namespace {

// Answers by the first word of the text, so each test chooses what the compiler does.
const char* const kStandInInferencer = R"JS(
var Inferencer = {
  cs2js: function(code, options, optionsEx) {
    if (code.indexOf('SLOW') === 0) { var until = Date.now() + 300; while (Date.now() < until) {} }
    if (code.indexOf('FAIL') === 0)
      return { error: { message: 'failed on purpose', location: { first_line: 2, first_column: 4 } } };
    if (code.indexOf('THROW') === 0) throw new Error('thrown');
    if (code.indexOf('NOTHING') === 0) return undefined;
    if (code.indexOf('NOAST') === 0) return { js: code, info: {}, sourceMap: {}, v3SourceMap: '' };
    if (code.indexOf('BADJS') === 0) return { js: 42, ast: {}, info: {}, sourceMap: {}, v3SourceMap: '' };
    var answer = { js: code, ast: { type: 'Block', text: code }, info: { whiles: [] },
                   sourceMap: { lines: [] }, v3SourceMap: '{}' };
    if (code.indexOf('ERRORTEXT') === 0) answer.error = 'only a text';
    if (code.indexOf('LARGE') === 0) {
      var padding = [];
      for (var i = 0; i < 50000; i++) padding.push({ name: 'layer' + i, frame: [i, i + 1, 320, 480], visible: true });
      answer.info.padding = padding;
    }
    if (code.indexOf('COUNT') === 0) answer.info.compiles = ++Inferencer.compiles;
    if (code.indexOf('NOSCOPE') !== 0) answer.scope = { vars: { x: '?' } };
    // Hands the tree and scope over early (or claims to), as the real inferencer does.
    if (code.indexOf('HANDOVER') === 0) {
      var parts = { ast: { type: 'Block', handed: code }, scope: { vars: { handed: '?' } } };
      if (code.indexOf('HANDOVERNONE') !== 0) sendToHost('compileParts', JSON.stringify(parts));
      sendToHost('otherChannel', JSON.stringify({ ast: { type: 'Block', other: true } }));
      sendToHost('compileParts');
      if (code.indexOf('HANDOVERFAIL') === 0) return { error: { message: 'failed after handing over' } };
      delete answer.ast;
      delete answer.scope;
      answer.handedOver = ['ast', 'scope'];
    }
    // Hands the tree over as words, as the real inferencer does: a Block whose "body" is a Literal
    // holding the text; cut short when asked to.
    if (code.indexOf('WORDS') === 0) {
      var words = new Int32Array([0, 0, 0, 0, 4, -1, -1, 1, 1, 2, 0, 0, 0, 3, -2, 3, -1, 0]);
      if (code.indexOf('WORDSCUT') === 0) words = words.subarray(0, 12);
      sendToHost('compileParts', JSON.stringify({ scope: { vars: { worded: '?' } } }), words, ['Block', 'body', 'Literal', code]);
      delete answer.ast;
      delete answer.scope;
      answer.handedOver = ['ast', 'scope'];
    }
    return answer;
  },
  getGlobals: function() { return { Layer: { id: 'object' } }; },
  compiles: 0
};
)JS";

const std::string kPrefix = CodeTranspiler::kCompiledCodeIdPrefix;

class RecordingTracker : public engine::EventTracker {
public:
    void trackEvent(const std::string& name, std::optional<double> value) override { events.emplace_back(name, value); }
    std::vector<std::pair<std::string, std::optional<double>>> events;
};

class CodeTranspilerTest : public testing::Test {
protected:
    ResourceFolder resources { { { "inferencer", kStandInInferencer } }, false };
    std::shared_ptr<CodeTranspiler> transpiler = CodeTranspiler::create(resources.bundle());
    std::shared_ptr<Recorder> recorder = attachRecorder(transpiler);

    // Compiles `code` and waits until the transpiler is idle again.
    void compile(const std::string& code)
    {
        const size_t idles = recorder->count("idle");
        transpiler->transpileFromString(foundation::fromUtf8(code));
        ASSERT_TRUE(recorder->waitForIdle(idles + 1));
    }
};

} // namespace

TEST_F(CodeTranspilerTest, CompilesAreNumberedFromZeroAndPrefixedWithTheirId)
{
    EXPECT_EQ(transpiler->lastId(), -1);
    EXPECT_EQ(transpiler->lastSuccessfulId(), -1);
    EXPECT_TRUE(transpiler->isIdle());
    EXPECT_FALSE(transpiler->isStale());
    EXPECT_EQ(transpiler->javaScript(), "");
    EXPECT_EQ(transpiler->coffeeLines(), nullptr);

    auto tracker = std::make_shared<RecordingTracker>();
    engine::setEventTracker(tracker);
    compile("f()");
    engine::setEventTracker(nullptr);

    EXPECT_EQ(recorder->kinds(), (std::vector<std::string> { "start", "success", "idle" }));
    EXPECT_EQ(recorder->notifications,
              (std::vector<std::string> { CodeTranspiler::kTranspilationStart, CodeTranspiler::kTranspilationSuccessNotification,
                                          CodeTranspiler::kTranspilerIdleNotification }));
    EXPECT_TRUE(recorder->allOnMainThread);
    EXPECT_EQ(recorder->events[0].id, 0);
    // Observers of the success find the results of this compile already stored.
    EXPECT_EQ(recorder->events[1].javaScript, kPrefix + "0;f()");
    EXPECT_EQ(transpiler->lastSuccessfulId(), 0);
    EXPECT_FALSE(transpiler->isStale());
    ASSERT_NE(transpiler->coffeeLines(), nullptr);
    EXPECT_EQ(transpiler->coffeeLines()->code(), u"f()");
    EXPECT_GT(transpiler->duration(), 0.0);
    EXPECT_EQ(transpiler->info(), foundation::Json::parse(R"({"whiles": []})"));
    EXPECT_EQ(transpiler->sourceMap(), foundation::Json::parse(R"({"lines": []})"));
    EXPECT_EQ(transpiler->v3SourceMap(), "{}");

    ASSERT_EQ(tracker->events.size(), 1u);
    EXPECT_EQ(tracker->events[0].first, "app|compile|time");
    ASSERT_TRUE(tracker->events[0].second.has_value());
    EXPECT_NEAR(*tracker->events[0].second, transpiler->duration() * 1000.0, 0.01);

    auto* globals = dynamic_cast<engine::JsonGlobalTypes*>(transpiler->globals().get());
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->descriptions, foundation::Json::parse(R"({"Layer": {"id": "object"}})"));
    auto* scope = dynamic_cast<engine::JsonScopeTree*>(transpiler->scope().get());
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->globals, transpiler->globals());

    for (int i = 1; i <= 7; ++i)
        compile("run()");
    // The prefix, the id and the semicolon sit right before the code, with nothing in between.
    EXPECT_EQ(transpiler->javaScript(), kPrefix + "7;run()");
    EXPECT_EQ(transpiler->lastId(), 7);
}

// A preview's new page asks for the program it already has: the answer of the last successful
// compile stands when the text is the same, and the compiler does not run again.
TEST_F(CodeTranspilerTest, TheTextOfTheLastSuccessIsAnsweredAgainWithoutRunningTheCompiler)
{
    compile("COUNT a");
    EXPECT_EQ(transpiler->info()["compiles"], 1);
    const std::shared_ptr<engine::SyntaxTree> tree = transpiler->ast();
    const double duration = transpiler->duration();
    compile("COUNT a");
    // A compile of its own, announced as any other, under its own id.
    EXPECT_EQ(recorder->kinds(), (std::vector<std::string> { "start", "success", "idle", "start", "success", "idle" }));
    EXPECT_EQ(recorder->events[3].id, 1);
    EXPECT_EQ(recorder->events[4].javaScript, kPrefix + "1;COUNT a");
    EXPECT_EQ(transpiler->lastSuccessfulId(), 1);
    EXPECT_FALSE(transpiler->isStale());
    EXPECT_EQ(transpiler->info()["compiles"], 1);
    EXPECT_EQ(transpiler->ast(), tree);
    EXPECT_EQ(transpiler->duration(), duration);

    // Another text runs the compiler, and so does the first text once the other one has succeeded.
    compile("COUNT b");
    EXPECT_EQ(transpiler->info()["compiles"], 2);
    compile("COUNT a");
    EXPECT_EQ(transpiler->info()["compiles"], 3);
    // A failure in between leaves the last success, which stands for its text.
    compile("FAIL");
    compile("COUNT a");
    EXPECT_EQ(transpiler->info()["compiles"], 3);
    EXPECT_EQ(transpiler->javaScript(), kPrefix + "5;COUNT a");
}

TEST_F(CodeTranspilerTest, BurstOfRequestsStartsOneCompileOfTheLastText)
{
    std::chrono::steady_clock::time_point lastRequest;
    // A loaded machine may stretch a 10 ms pause past the debounce time; each such pause may
    // rightly start a compile of its own.
    size_t pausesLongerThanTheDebounce = 0;
    for (int i = 0; i < 10; ++i) {
        const auto now = std::chrono::steady_clock::now();
        if (i > 0 && now - lastRequest >= CodeTranspiler::kDebounceTime)
            ++pausesLongerThanTheDebounce;
        transpiler->transpileFromString(foundation::fromUtf8("step" + std::to_string(i) + "()"));
        lastRequest = std::chrono::steady_clock::now();
        EXPECT_TRUE(transpiler->hasPendingCoffeeScript());
        EXPECT_FALSE(transpiler->isIdle());
        dispatch::runMainLoopFor(10ms); // the pace of the requests: the test's input
    }
    ASSERT_TRUE(recorder->waitForIdle());
    // A compile started after the idle one would have been started by a debounce timer set before.
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(CodeTranspiler::kDebounceTime));
    if (pausesLongerThanTheDebounce == 0) {
        EXPECT_EQ(recorder->kinds(), (std::vector<std::string> { "start", "success", "idle" }));
        EXPECT_GE(recorder->events[0].at - lastRequest, 20ms);
    } else {
        EXPECT_LE(recorder->count("start"), 1 + pausesLongerThanTheDebounce);
    }
    EXPECT_EQ(transpiler->javaScript(), kPrefix + std::to_string(transpiler->lastId()) + ";step9()");
    EXPECT_FALSE(transpiler->hasPendingCoffeeScript());
    EXPECT_TRUE(transpiler->isIdle());
}

TEST_F(CodeTranspilerTest, RequestDuringACompileWaitsForItsAnswer)
{
    transpiler->transpileFromString(u"SLOW first()");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return recorder->count("start") == 1; }, 60s));
    transpiler->transpileFromString(u"second()");
    EXPECT_TRUE(transpiler->hasPendingCoffeeScript());
    // The debounce timer fires while the first compile is in flight: it must not start another.
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(CodeTranspiler::kDebounceTime));
    EXPECT_EQ(recorder->count("start"), 1u);

    ASSERT_TRUE(recorder->waitForIdle());
    EXPECT_EQ(recorder->kinds(), (std::vector<std::string> { "start", "success", "start", "success", "idle" }));
    EXPECT_EQ(recorder->events[0].id, 0);
    EXPECT_EQ(recorder->events[2].id, 1);
    EXPECT_EQ(recorder->events[1].javaScript, kPrefix + "0;SLOW first()");
    EXPECT_GE(recorder->events[2].at - recorder->events[1].at, 20ms); // debounced again after the answer
    EXPECT_EQ(transpiler->javaScript(), kPrefix + "1;second()");
    EXPECT_TRUE(recorder->allOnMainThread);
}

// An editor's live model changes with every keystroke; what compiles is its text when the
// compile starts, copied then, so later edits leave the compiled lines alone.
TEST_F(CodeTranspilerTest, LiveModelIsCompiledAsItReadsWhenTheCompileStarts)
{
    foundation::TextStorage storage;
    engine::CodeLines live(storage);
    storage.setString(u"first()");
    transpiler->transpileFromLines(live);
    EXPECT_TRUE(transpiler->hasPendingCoffeeScript());
    // Typed after the request, before the debounce has passed.
    storage.replaceCharacters(foundation::Range { foundation::Utf16Offset(0), foundation::Utf16Offset(5) }, u"second");
    ASSERT_TRUE(recorder->waitForIdle());
    EXPECT_EQ(recorder->kinds(), (std::vector<std::string> { "start", "success", "idle" }));
    EXPECT_EQ(transpiler->javaScript(), kPrefix + "0;second()");
    EXPECT_FALSE(transpiler->hasPendingCoffeeScript());

    ASSERT_NE(transpiler->coffeeLines(), nullptr);
    storage.setString(u"third()\nfourth()");
    EXPECT_EQ(transpiler->coffeeLines()->code(), u"second()");
    const auto& lines = transpiler->coffeeLines()->lines();
    EXPECT_EQ(std::vector<foundation::UString>(lines.begin(), lines.end()), (std::vector<foundation::UString> { u"second()" }));
}

// The model asked for may be destroyed (its editor closed) before its compile starts: nothing is
// left to compile, and the transpiler returns to idle rather than reading freed memory or staying
// busy for good.
TEST_F(CodeTranspilerTest, LiveModelDestroyedBeforeItsCompileLeavesTheTranspilerIdle)
{
    struct Case {
        const char* name;
        bool compileInFlight;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        { "nothing in flight", false, { "idle" } },
        { "while another compile runs", true, { "start", "success", "idle" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        foundation::TextStorage storage;
        auto live = std::make_unique<engine::CodeLines>(storage);
        storage.setString(u"gone()");
        if (c.compileInFlight) {
            transpiler->transpileFromString(u"SLOW first()");
            ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return recorder->count("start") == 1; }, 60s));
        }
        const int64_t idBefore = transpiler->lastId();
        transpiler->transpileFromLines(*live);
        live.reset();
        ASSERT_TRUE(recorder->waitForIdle());
        ASSERT_TRUE(testsupport::runMainLoopPastDeadline(CodeTranspiler::kDebounceTime));
        EXPECT_EQ(recorder->kinds(), c.kinds);
        EXPECT_EQ(transpiler->lastId(), idBefore);
        EXPECT_TRUE(transpiler->isIdle());
        EXPECT_FALSE(transpiler->hasPendingCoffeeScript());
    }
}

TEST_F(CodeTranspilerTest, FailuresKeepTheLastSuccessAndCarryTheirDictionary)
{
    compile("good()");
    const auto ast = transpiler->ast();
    const auto scope = transpiler->scope();
    const auto lines = transpiler->coffeeLines();
    const double duration = transpiler->duration();

    const auto fallback = [](const std::string& message) {
        return foundation::Json { { "lineNumber", "-1" }, { "errorType", "Transpiler" }, { "message", message } };
    };
    struct Case {
        const char* code;
        foundation::Json failure;
    };
    const Case cases[] = {
        // The compiler's own error object is handed on unchanged.
        { "FAIL", foundation::Json::parse(R"({"message": "failed on purpose", "location": {"first_line": 2, "first_column": 4}})") },
        // A throwing compiler answers nothing; one that returns nothing answers the word undefined.
        { "THROW", fallback("Returned invalid JSON string: ") },
        { "NOTHING", fallback("Returned invalid JSON string: undefined") },
        // Answers without a required key, or with one of the wrong kind, are failures too.
        { "NOAST", fallback("Returned an incomplete answer: \"ast\" is missing or not an object") },
        { "BADJS", fallback("Returned an incomplete answer: \"js\" is missing or not a string") },
    };
    int64_t id = 0;
    for (const Case& c : cases) {
        ++id;
        compile(c.code);
        ASSERT_FALSE(recorder->failureInfos.empty()) << c.code;
        EXPECT_EQ(recorder->failureInfos.back(), c.failure) << c.code;
        EXPECT_EQ(recorder->events[recorder->events.size() - 2].failure, c.failure) << c.code;
        EXPECT_EQ(recorder->events.back().kind, "idle") << c.code;
        EXPECT_EQ(transpiler->lastId(), id);
        EXPECT_EQ(transpiler->lastSuccessfulId(), 0);
        EXPECT_TRUE(transpiler->isStale());
        EXPECT_TRUE(transpiler->isIdle());
        EXPECT_EQ(transpiler->javaScript(), kPrefix + "0;good()") << c.code;
        EXPECT_EQ(transpiler->ast(), ast);
        EXPECT_EQ(transpiler->scope(), scope);
        EXPECT_EQ(transpiler->coffeeLines(), lines);
        EXPECT_EQ(transpiler->duration(), duration);
    }

    // An "error" that is not an object is no failure; and the pipeline still accepts requests.
    compile("ERRORTEXT run()");
    EXPECT_EQ(transpiler->javaScript(), kPrefix + std::to_string(id + 1) + ";ERRORTEXT run()");
    EXPECT_FALSE(transpiler->isStale());
}

TEST_F(CodeTranspilerTest, SuccessWithoutScopeBuildsAnEmptyScopeOverTheGlobals)
{
    compile("NOSCOPE x()");
    auto* scope = dynamic_cast<engine::JsonScopeTree*>(transpiler->scope().get());
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->json, nullptr);
    EXPECT_NE(scope->globals, nullptr);
    EXPECT_EQ(scope->globals, transpiler->globals());

    compile("with scope");
    scope = dynamic_cast<engine::JsonScopeTree*>(transpiler->scope().get());
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(scope->json, nullptr);
    EXPECT_EQ(*scope->json, foundation::Json::parse(R"({"vars": {"x": "?"}})"));
    auto* tree = dynamic_cast<engine::JsonSyntaxTree*>(transpiler->ast().get());
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->json, nullptr);
    EXPECT_EQ((*tree->json)["text"], "with scope");
}

TEST_F(CodeTranspilerTest, ALargeAnswerIsReadWithoutHoldingUpTheMainLoop)
{
    // The reference: how long reading an answer of the same size takes on this thread.
    foundation::Json padding = foundation::Json::array();
    for (int i = 0; i < 50000; ++i)
        padding.push_back({ { "name", "layer" + std::to_string(i) }, { "frame", { i, i + 1, 320, 480 } }, { "visible", true } });
    const std::string text = foundation::Json { { "info", { { "padding", padding } } } }.dump();
    const auto parseStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(foundation::parseJson(text));
    const auto parseTime = std::chrono::steady_clock::now() - parseStart;

    // Meanwhile a timer on the main loop notes the longest pause between its ticks.
    auto lastTick = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longestPause {};
    auto ticker = dispatch::Timer::scheduled(std::chrono::milliseconds(5), true, [&](dispatch::Timer&) {
        const auto now = std::chrono::steady_clock::now();
        longestPause = std::max(longestPause, now - lastTick);
        lastTick = now;
    });
    compile("LARGE program");
    // A pause that ends with the compile itself is counted too.
    longestPause = std::max(longestPause, std::chrono::steady_clock::now() - lastTick);
    ticker->invalidate();

    ASSERT_EQ(recorder->kinds(), (std::vector<std::string> { "start", "success", "idle" }));
    EXPECT_EQ(transpiler->info()["padding"].size(), 50000u);
    EXPECT_LT(longestPause, parseTime / 2) << "reading the answer held up the main loop";
}

TEST(CodeTranspilerScripts, MissingBrokenOrThrowingInferencerGivesFailuresNotACrash)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> scripts;
        std::string message;
    };
    // An answer nested beyond the JSON limit (the script engine cannot print one very much deeper)
    // is refused before its value is copied.
    const std::string deepAnswer = "{\"js\":\"\",\"ast\":" + std::string(2000, '[') + std::string(2000, ']') + "}";
    const Case cases[] = {
        { "missing", {}, "Returned invalid JSON string: " },
        { "broken", { { "inferencer", "var Inferencer = { cs2js: function( {" } }, "Returned invalid JSON string: " },
        { "throwing",
          { { "inferencer", "var Inferencer = { cs2js: function() { throw new Error('no'); },"
                            " getGlobals: function() { throw new Error('no'); } };" } },
          "Returned invalid JSON string: " },
        { "globals not an object",
          { { "inferencer", "var Inferencer = { cs2js: function() { return 3; }, getGlobals: function() { return [1]; } };" } },
          "Returned invalid JSON string: 3" },
        { "nested too deeply",
          { { "inferencer", "var Inferencer = { cs2js: function() { var v = []; for (var i = 1; i < 2000; i++) v = [v];"
                            " return { js: '', ast: v }; }, getGlobals: function() { return {}; } };" } },
          "Returned invalid JSON string: " + deepAnswer },
    };
    for (const Case& c : cases) {
        ResourceFolder resources(c.scripts, true);
        auto transpiler = CodeTranspiler::create(resources.bundle());
        auto recorder = attachRecorder(transpiler);
        transpiler->transpileFromString(u"x = 1");
        ASSERT_TRUE(recorder->waitForIdle()) << c.name;
        EXPECT_EQ(recorder->kinds(), (std::vector<std::string> { "start", "failure", "idle" })) << c.name;
        ASSERT_EQ(recorder->failureInfos.size(), 1u) << c.name;
        engine::TranspileFailure failure = engine::TranspileFailure::from(recorder->failureInfos[0]);
        EXPECT_EQ(failure.message, c.message) << c.name;
        EXPECT_FALSE(failure.location.has_value()) << c.name;
        // The globals load logged its failure and went on with no global types.
        auto* globals = dynamic_cast<engine::JsonGlobalTypes*>(transpiler->globals().get());
        ASSERT_NE(globals, nullptr) << c.name;
        EXPECT_EQ(globals->descriptions, foundation::Json::object()) << c.name;
        EXPECT_EQ(transpiler->javaScript(), "") << c.name;
    }
}

// Every window's inferencer answers the same global types: its transpiler takes the table the
// others made, and one whose inferencer answers other types gets a table of its own.
TEST(CodeTranspilerGlobals, TranspilersGivenTheSameGlobalsShareOneTable)
{
    ResourceFolder same(std::map<std::string, std::string> { { "inferencer", kStandInInferencer } }, false);
    std::string otherInferencer = kStandInInferencer;
    otherInferencer.replace(otherInferencer.find("{ Layer: { id: 'object' } }"), 27, "{ Screen: { id: 'object' } }");
    ResourceFolder other(std::map<std::string, std::string> { { "inferencer", otherInferencer } }, false);
    auto first = CodeTranspiler::create(same.bundle());
    auto second = CodeTranspiler::create(same.bundle());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return first->globals() && second->globals(); }, dispatch::Seconds(60)))
        << "the globals of two transpilers did not load within 60 s";
    EXPECT_EQ(first->globals(), second->globals());
    auto third = CodeTranspiler::create(other.bundle());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return third->globals() != nullptr; }, dispatch::Seconds(60)))
        << "the globals of the third transpiler did not load within 60 s";
    EXPECT_NE(third->globals(), first->globals());
    auto* table = dynamic_cast<engine::JsonGlobalTypes*>(third->globals().get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->descriptions, foundation::Json::parse(R"({"Screen": {"id": "object"}})"));
}

TEST(CodeTranspilerLifetime, TranspilerDroppedWithACompilePendingFinishesAndGoes)
{
    ResourceFolder resources({ { "inferencer", kStandInInferencer } }, false);
    auto transpiler = CodeTranspiler::create(resources.bundle());
    std::weak_ptr<CodeTranspiler> watcher = transpiler;
    bool succeeded = false;
    auto& center = foundation::NotificationCenter::defaultCenter();
    foundation::ScopedObserver observer(center, center.addObserver(CodeTranspiler::kTranspilationSuccessNotification,
                                                                   transpiler.get(),
                                                                   [&](const foundation::Notification&) { succeeded = true; }));
    transpiler->transpileFromString(u"late()");
    transpiler.reset();
    // The armed timer and then the engine's answer hold it until the compile has been handled.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return succeeded && watcher.expired(); }, 60s));
}

// The real compiler in an engine that gives its garbage back soon after each compile (a window
// nobody types in): after the release, which also lets the compiler scripts forget the last
// program, a program compiles to the same JavaScript, maps and tree as before it.
TEST(CodeTranspilerRelease, AProgramCompiledAfterTheReleaseGivesTheSameAnswer)
{
    auto transpiler = CodeTranspiler::create();
    auto recorder = attachRecorder(transpiler);
    transpiler->engine().setIdleReleaseDelay(engine::V8Engine::kUnattendedReleaseDelay);
    const std::string program = readText(fixture("prototype.coffee"));
    const std::string other = "layer = new Layer\n  x: 10\nlayer.on Events.Click, -> print \"clicked\"\n";
    struct Answer {
        std::string javaScript;
        foundation::Json sourceMap;
        std::string v3SourceMap;
        foundation::Json tree;
    };
    auto compile = [&](const std::string& code) {
        const size_t idles = recorder->count("idle");
        transpiler->transpileFromString(foundation::fromUtf8(code));
        EXPECT_TRUE(recorder->waitForIdle(idles + 1)) << "waited 60 s for the compile";
        EXPECT_EQ(recorder->count("failure"), 0u);
        // Without the compile's number, which grows with each compile.
        const std::string js = transpiler->javaScript();
        const size_t codeStart = js.find(';');
        auto* tree = dynamic_cast<engine::JsonSyntaxTree*>(transpiler->ast().get());
        return Answer { js.substr(codeStart == std::string::npos ? 0 : codeStart + 1), transpiler->sourceMap(),
                        transpiler->v3SourceMap(), tree && tree->json ? *tree->json : foundation::Json() };
    };

    const Answer before = compile(program);
    ASSERT_FALSE(before.javaScript.empty());
    compile(other);
    const uint64_t releases = transpiler->engine().releases();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return transpiler->engine().releases() > releases; }, 60s))
        << "waited 60 s for the engine's release after its last compile";

    const Answer after = compile(program);
    EXPECT_EQ(after.javaScript, before.javaScript);
    EXPECT_EQ(after.sourceMap, before.sourceMap);
    EXPECT_EQ(after.v3SourceMap, before.v3SourceMap);
    EXPECT_EQ(after.tree, before.tree);
}

TEST(TranspileFailure, ReadsMessageAndLocationWhenTheyArePresent)
{
    struct Case {
        const char* json;
        const char* message;
        std::optional<std::pair<int64_t, int64_t>> position;
    };
    const Case cases[] = {
        { R"({"message": "unexpected indentation", "location": {"first_line": 3, "first_column": 7}})",
          "unexpected indentation", std::make_pair(3, 7) },
        { R"({"lineNumber": "-1", "errorType": "Transpiler", "message": "Returned invalid JSON string: "})",
          "Returned invalid JSON string: ", std::nullopt },
        { R"({"message": "x", "location": {"first_line": "3", "first_column": 7}})", "x", std::nullopt },
        { R"({"message": "x", "location": {"first_line": -1, "first_column": 0}})", "x", std::nullopt },
        { R"({"message": 5, "location": "0:0-0:1"})", "", std::nullopt },
        { R"([])", "", std::nullopt },
    };
    for (const Case& c : cases) {
        auto failure = engine::TranspileFailure::from(foundation::Json::parse(c.json));
        EXPECT_EQ(failure.message, c.message) << c.json;
        ASSERT_EQ(failure.location.has_value(), c.position.has_value()) << c.json;
        if (c.position) {
            EXPECT_EQ(failure.location->line, c.position->first) << c.json;
            EXPECT_EQ(failure.location->column, c.position->second) << c.json;
        }
    }
}

// Parts handed over during a compile belong to that compile's answer only: a failure drops them,
// and an answer that claims parts that never came is incomplete.
TEST_F(CodeTranspilerTest, PartsHandedOverDuringACompileJoinItsAnswer)
{
    compile("HANDOVER one");
    EXPECT_FALSE(transpiler->isStale());
    auto* tree = dynamic_cast<engine::JsonSyntaxTree*>(transpiler->ast().get());
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->json, nullptr);
    EXPECT_EQ(*tree->json, foundation::Json::parse(R"({"type": "Block", "handed": "HANDOVER one"})"));
    auto* scope = dynamic_cast<engine::JsonScopeTree*>(transpiler->scope().get());
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(scope->json, nullptr);
    EXPECT_EQ(*scope->json, foundation::Json::parse(R"({"vars": {"handed": "?"}})"));
    EXPECT_EQ(transpiler->javaScript(), kPrefix + "0;HANDOVER one");

    compile("HANDOVERFAIL");
    ASSERT_FALSE(recorder->failureInfos.empty());
    EXPECT_EQ(recorder->failureInfos.back(), foundation::Json::parse(R"({"message": "failed after handing over"})"));
    EXPECT_EQ(transpiler->lastSuccessfulId(), 0);

    // The failed compile's parts are not taken for the next answer's.
    compile("HANDOVERNONE");
    ASSERT_EQ(recorder->failureInfos.size(), 2u);
    EXPECT_EQ(recorder->failureInfos.back()["message"], "Returned an incomplete answer: \"ast\" is missing or not an object");
    EXPECT_EQ(transpiler->lastSuccessfulId(), 0);

    // A tree handed over as words joins the answer as its JSON form; words cut short are no tree,
    // and the answer that claims it is incomplete.
    compile("WORDS one");
    tree = dynamic_cast<engine::JsonSyntaxTree*>(transpiler->ast().get());
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->json, nullptr);
    EXPECT_EQ(*tree->json, foundation::Json::parse(R"({"type": "Block", "location": "0:0-0:4", "children": ["body"],
        "body": {"type": "Literal", "location": "0:0-0:3", "data": "WORDS one", "children": []}})"));
    scope = dynamic_cast<engine::JsonScopeTree*>(transpiler->scope().get());
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(scope->json, nullptr);
    EXPECT_EQ(*scope->json, foundation::Json::parse(R"({"vars": {"worded": "?"}})"));
    EXPECT_EQ(transpiler->lastSuccessfulId(), 3);
    compile("WORDSCUT");
    ASSERT_EQ(recorder->failureInfos.size(), 3u);
    EXPECT_EQ(recorder->failureInfos.back()["message"], "Returned an incomplete answer: \"ast\" is missing or not an object");
    EXPECT_EQ(transpiler->lastSuccessfulId(), 3);

    // A compile that hands nothing over answers whole, as before.
    compile("plain()");
    tree = dynamic_cast<engine::JsonSyntaxTree*>(transpiler->ast().get());
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->json, nullptr);
    EXPECT_EQ((*tree->json)["text"], "plain()");
    EXPECT_EQ(transpiler->lastSuccessfulId(), 5);
}
