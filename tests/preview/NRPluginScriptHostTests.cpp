// The plug-in host on a scripted engine: when the compiler is loaded into the page, and how page
// answers reach the editor.

#include "preview/NRPluginScriptHost.h"

#include "PreviewTestSupport.h"
#include "platform/dispatch/Queue.h"
#include "platform/webkit/FakeWebEngine.h"
#include "platform/webkit/WebView.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using foundation::Json;
using preview::NRPluginScriptHost;
using webkit::FakeWebEngine;
using webkit::JavaScriptResult;

namespace {

// Both parts are empty when no answer came. A result that holds JSON null still counts as a
// result.
struct Answer {
    std::optional<Json> result;
    std::optional<std::string> error;
};

// Gives each test a host on a scripted engine and a small compiler file of its own.
class PluginHostOnFakeEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        compiler = folder / "coffee-script.js";
        // The trailing "// compiler" is the mark by which an evaluator recognises that this file
        // is being loaded.
        previewtest::writeText(compiler, "var CoffeeScript = {}; // compiler");
        auto made = std::make_unique<FakeWebEngine>();
        // Taken before ownership moves to the host. The pointer is good only while the host, or a
        // page kept from it, keeps the engine alive.
        engine = made.get();
        host = std::make_unique<NRPluginScriptHost>(std::move(made), compiler);
    }

    // Turns the callback into a return value by running the main loop until the completion has
    // been called. On a time-out the expectation fails and an empty Answer comes back, so the
    // caller goes on with neither a result nor an error.
    Answer await(const std::function<void(NRPluginScriptHost::Completion)>& call)
    {
        std::optional<Answer> answer;
        call([&](const std::optional<Json>& result, const std::optional<std::string>& error) { answer = Answer { result, error }; });
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return answer.has_value(); }, dispatch::Seconds(60)));
        return answer.value_or(Answer {});
    }

    // Declared before the host and so destroyed after it: the compiler file is there for as long
    // as the host is.
    previewtest::ScratchFolder folder;
    std::filesystem::path compiler;
    FakeWebEngine* engine = nullptr;
    std::unique_ptr<NRPluginScriptHost> host;
};

} // namespace

TEST_F(PluginHostOnFakeEngine, LoadsTheCompilerOnlyWhileThePageHasNone)
{
    bool loaded = false;
    // Plays a page that remembers: it reports the compiler as undefined until the compiler's text
    // has been evaluated. Values are given as JSON text, hence the quotes inside the strings.
    engine->setEvaluator([&](const std::string& script) {
        if (script == "typeof(CoffeeScript);")
            return JavaScriptResult::value(loaded ? "\"object\"" : "\"undefined\"");
        if (script.find("// compiler") != std::string::npos) {
            loaded = true;
            return JavaScriptResult::value("null");
        }
        if (script == "CoffeeScript.eval(\"x = 1\")")
            return JavaScriptResult::value("1");
        return JavaScriptResult::failure("unexpected script");
    });

    Answer first = await([&](auto done) { host->evaluateCoffeeScript("x = 1", done); });
    EXPECT_EQ(first.result, Json(1));
    EXPECT_FALSE(first.error);
    // The page is asked again instead of the first answer being remembered, and since it now has
    // the compiler, no second load follows.
    Answer second = await([&](auto done) { host->evaluateCoffeeScript("x = 1", done); });
    EXPECT_EQ(second.result, Json(1));

    // Three scripts for the first call and two for the second. The line break before ";undefined"
    // ends the file's closing line comment, which would otherwise swallow it, and the last
    // expression keeps the compiler object from becoming the value of the load.
    std::vector<std::string> expected { "typeof(CoffeeScript);", "var CoffeeScript = {}; // compiler\n;undefined",
                                        "CoffeeScript.eval(\"x = 1\")", "typeof(CoffeeScript);", "CoffeeScript.eval(\"x = 1\")" };
    EXPECT_EQ(engine->evaluatedScripts(), expected);
}

TEST_F(PluginHostOnFakeEngine, SourceReachesTheCompilerAsOneStringLiteral)
{
    // With the compiler reported as present no load comes in between, so the source is in the
    // second script.
    engine->answer("typeof(CoffeeScript);", JavaScriptResult::value("\"object\""));
    engine->setEvaluator([](const std::string&) { return JavaScriptResult::value("null"); });
    // The double quote, the apostrophe with its parenthesis and the line break could each end the
    // literal or the call early if the source were pasted in unescaped.
    await([&](auto done) { host->evaluateCoffeeScript("a = \"q\" # ')\nb = 2", done); });
    ASSERT_EQ(engine->evaluatedScripts().size(), 2u);
    // In this raw string the backslashes are real characters: the page receives `\n` as an escape,
    // not as a line break.
    EXPECT_EQ(engine->evaluatedScripts()[1], R"(CoffeeScript.eval("a = \"q\" # ')\nb = 2"))");
}

TEST_F(PluginHostOnFakeEngine, PageErrorsAndValuesArriveAsTheyWere)
{
    engine->answer("throw 1", JavaScriptResult::failure("1"));
    engine->answer("[1,'a']", JavaScriptResult::value("[1,\"a\"]"));
    engine->answer("undefined", JavaScriptResult::value("null"));

    Answer thrown = await([&](auto done) { host->evaluateJavaScript("throw 1", done); });
    EXPECT_FALSE(thrown.result);
    EXPECT_EQ(thrown.error, "1");
    Answer array = await([&](auto done) { host->evaluateJavaScript("[1,'a']", done); });
    EXPECT_EQ(array.result, Json::parse("[1,\"a\"]"));
    Answer nothing = await([&](auto done) { host->evaluateJavaScript("undefined", done); });
    // `Json()` is null, so this asks for a result that is present and null, unlike the missing
    // result of the thrown error above.
    EXPECT_EQ(nothing.result, Json());
    EXPECT_FALSE(nothing.error);
}

TEST_F(PluginHostOnFakeEngine, AMissingCompilerIsAnErrorAndNothingIsCompiled)
{
    // The host already exists at this point, so the test also shows that the file is read when it
    // is needed and not at construction.
    std::filesystem::remove(compiler);
    engine->answer("typeof(CoffeeScript);", JavaScriptResult::value("\"undefined\""));
    Answer answer = await([&](auto done) { host->evaluateCoffeeScript("x = 1", done); });
    EXPECT_FALSE(answer.result);
    ASSERT_TRUE(answer.error);
    EXPECT_NE(answer.error->find("CoffeeScript compiler could not be read"), std::string::npos) << *answer.error;
    // Only the question about the compiler reached the page; the source was not sent after the
    // failed load.
    EXPECT_EQ(engine->evaluatedScripts(), std::vector<std::string> { "typeof(CoffeeScript);" });
}

TEST_F(PluginHostOnFakeEngine, NoAnswerArrivesOnceTheHostIsGone)
{
    engine->answer("1", JavaScriptResult::value("1"));
    bool answered = false;
    host->evaluateJavaScript("1", [&](const auto&, const auto&) { answered = true; });
    host.reset();
    // Gives an answer that is still queued its chance to arrive, without which the check below
    // would pass in any case.
    testsupport::drainMainQueue();
    EXPECT_FALSE(answered);
}

TEST_F(PluginHostOnFakeEngine, NoAnswerArrivesOnceTheHostIsGoneWhileItsPageLivesOn)
{
    // Something else keeps the page: its answer still comes, and must reach no one.
    std::shared_ptr<appkit::Responder> page = host->webView().shared_from_this();
    engine->answer("1", JavaScriptResult::value("1"));
    bool answered = false;
    host->evaluateJavaScript("1", [&](const auto&, const auto&) { answered = true; });
    host.reset();
    testsupport::drainMainQueue();
    EXPECT_FALSE(answered);
    // Reading `engine` after the reset works only because `page` keeps the web view, and with it
    // the engine, alive.
    EXPECT_EQ(engine->evaluatedScripts(), std::vector<std::string> { "1" }) << "the page was asked before the host went";
}
