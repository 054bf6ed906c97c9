// The web view wrapper on the fake engine: the bridge script, page-to-native messages and their
// handlers, native-to-page calls, the JSON conversions, the CoffeeScript runner and the link policy.

#include "platform/webkit/NRWebViewController.h"

#include "support/Waiting.h"

#include "platform/webkit/FakeWebEngine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using foundation::Json;
using webkit::NRWebViewController;
using webkit::FakeWebEngine;
using webkit::JavaScriptResult;
using webkit::NavigationType;

namespace {

// Runs the wrapper on an engine that the test scripts itself, so each test plays the page's part.
// Messages go in through pagePosts and come out at the wrapper's handlers, with the main queue
// drained before the results are checked. Traffic the other way is read back from the engine's
// list of evaluated scripts. Evaluation results and load reports are awaited by running the main
// loop with a time limit. The JSON conversions are static, so their tests do without the fixture.
struct WrapperFixture : ::testing::Test {
    WrapperFixture()
    {
        auto owned = std::make_unique<FakeWebEngine>();
        // Taken before the move, because owned is null once the wrapper has received it.
        engine = owned.get();
        wrapper = std::make_unique<NRWebViewController>(std::move(owned));
    }

    // The page posts a bridge message: the JSON text of {method, arguments}, posted as a string.
    void pagePosts(const std::string& messageJson) { engine->postScriptMessage(Json(messageJson).dump()); }

    // Not owned: the engine was handed over to the wrapper, so this must not be deleted here.
    FakeWebEngine* engine = nullptr;
    std::unique_ptr<NRWebViewController> wrapper;
};

} // namespace

TEST_F(WrapperFixture, InstallsTheBridgeScriptByteForByte)
{
    // The page's half of the bridge packs method and arguments into one JSON string, which is why
    // pagePosts encodes its text a second time. JSON.stringify leaves out undefined values, so the
    // DOMContentLoaded call arrives with no arguments key at all. Any edit to the installed
    // script, even a space, has to be repeated here.
    const std::string expected = "window._webkit = {}; window._webkit.webViewBridge_ = function(data) {webkit.messageHandlers._webkit.postMessage(data)};window._bridge = function(method, args) {window._webkit.webViewBridge_(JSON.stringify({method:method, arguments:args}))};document.addEventListener('DOMContentLoaded', function() {window._bridge('DOMContentLoaded')});window.addEventListener('error', function(event) {window._bridge('error', event)});";
    ASSERT_EQ(engine->userScripts().size(), 1u);
    // The script is there straight after construction, before any load is asked for.
    EXPECT_EQ(engine->userScripts()[0], expected);
    EXPECT_TRUE(wrapper->isWebKit2());
    EXPECT_FALSE(wrapper->isDocumentReady());
    EXPECT_FALSE(wrapper->isLoadingReady());
}

TEST_F(WrapperFixture, PageMessagesReachTheirHandlersInOrder)
{
    // One list shared by all three handlers, so the order between handlers is checked as well as
    // the order of messages.
    std::vector<std::string> events;
    wrapper->documentReadyHandler = [&](const Json& info) {
        // Reads the flag from inside the handler: "set" shows that it is raised before the handler
        // runs, not after.
        events.push_back(std::string("ready:") + (wrapper->isDocumentReady() ? "set" : "unset") + ":" + info.dump());
    };
    wrapper->errorHandler = [&](const Json& error) { events.push_back("error:" + error.dump()); };
    wrapper->bridgeHandler = [&](const std::string& method, const Json& arguments) {
        events.push_back("bridge:" + method + ":" + arguments.dump());
    };

    // With no arguments key, the ready handler gets an empty object while the bridge handler gets
    // null.
    pagePosts(R"({"method":"DOMContentLoaded"})");
    // A method with a handler of its own is heard there first and then by the bridge handler too.
    // So five messages give seven entries: two each for DOMContentLoaded and error, one each for
    // the other three.
    pagePosts(R"({"method":"error","arguments":{"message":"boom"}})");
    pagePosts(R"({"method":"ping"})");
    pagePosts(R"({"method":"ui:highlight","arguments":{"data":{"hash":"@Layer"}}})");
    pagePosts("not json at all");
    ASSERT_TRUE(testsupport::drainMainQueue());

    const std::vector<std::string> expected {
        "ready:set:{}",
        "bridge:DOMContentLoaded:null",
        R"(error:{"message":"boom"})",
        R"(bridge:error:{"message":"boom"})",
        "bridge:ping:null",
        R"(bridge:ui:highlight:{"data":{"hash":"@Layer"}})",
        // Malformed text: the bridge handler still hears it, with no method and no arguments.
        "bridge::null",
    };
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(wrapper->isDocumentReady());
}

TEST_F(WrapperFixture, AfterCleanupThePageNoLongerReachesNativeCode)
{
    int calls = 0;
    wrapper->bridgeHandler = [&](const std::string&, const Json&) { ++calls; };
    // The wrapper and its handler both still exist here, so the silence must come from cleanup
    // itself.
    wrapper->cleanup();
    pagePosts(R"({"method":"ping"})");
    // Without the drain, a message still waiting in the queue would go unnoticed and the zero
    // would prove nothing.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(calls, 0);
}

TEST_F(WrapperFixture, SendBridgeMethodCallsThePageReceiverWithJsonArguments)
{
    engine->setEvaluator([](const std::string&) { return JavaScriptResult::value("null"); });
    wrapper->sendBridgeMethod("ui:layers", Json { { "data", { { "n", 1 } } } });
    wrapper->sendBridgeMethod("enableCodeButtons", Json::array({ true, false }));
    // The method name is written as a JSON string, or its quotes would end the literal early in
    // the page's script. Arguments left out are sent as null.
    wrapper->sendBridgeMethod("say \"hi\"");
    ASSERT_EQ(engine->evaluatedScripts().size(), 3u);
    EXPECT_EQ(engine->evaluatedScripts()[0], "window._receive(\"ui:layers\", {\n  \"data\": {\n    \"n\": 1\n  }\n})");
    EXPECT_EQ(engine->evaluatedScripts()[1], "window._receive(\"enableCodeButtons\", [\n  true,\n  false\n])");
    EXPECT_EQ(engine->evaluatedScripts()[2], "window._receive(\"say \\\"hi\\\"\", null)");
}

TEST(NRWebViewControllerJson, ToJsonWritesLiteralsAndPrettyContainers)
{
    struct Case {
        Json value;
        std::string text;
    };
    const Case cases[] = {
        { nullptr, "null" },
        { "abc", "\"abc\"" },
        { "quote \" and \\ and \n", R"("quote \" and \\ and \n")" },
        { 2, "2" },
        { 2.5, "2.5" },
        { true, "true" },
        { Json::array({ 1, "x" }), "[\n  1,\n  \"x\"\n]" },
        { Json { { "a", 1 } }, "{\n  \"a\": 1\n}" },
        { "é</script>", "\"é</script>\"" },
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message from one case cannot show up in the next.
        std::string error;
        EXPECT_EQ(NRWebViewController::toJson(c.value, &error), c.text) << c.text;
        EXPECT_TRUE(error.empty());
        // Every text reads back as the same value.
        EXPECT_EQ(NRWebViewController::fromJson(NRWebViewController::toJson(c.value)), c.value) << c.text;
    }

    std::string error;
    // The bytes 0xFF and 0xFE never occur in UTF-8, so this string cannot be written. The failure
    // comes back as empty text plus a message; no JSON value is written as empty text, so the two
    // cannot be confused.
    EXPECT_EQ(NRWebViewController::toJson(Json("\xff\xfe not UTF-8"), &error), "");
    EXPECT_FALSE(error.empty());
}

TEST(NRWebViewControllerJson, FromJsonReadsOneValueOrNothing)
{
    struct Case {
        // Absent text and empty text differ: neither gives a value, but only the empty one is an
        // error.
        std::optional<std::string> text;
        // Optional so that a JSON null that was read stays distinct from having read nothing.
        std::optional<Json> value;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { "2", Json(2) },
        { "\"abc\"", Json("abc") },
        { "null", Json(nullptr) },
        { R"({"a":[1,2]})", Json { { "a", { 1, 2 } } } },
        // Not one value: two values, trailing commas, bare words, nothing.
        { "1,2", std::nullopt },
        { "[1,2],", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "{", std::nullopt },
        // Nested deeper than the JSON limit: refused before anything copies it.
        { std::string(foundation::kJsonNestingLimit + 1, '[') + std::string(foundation::kJsonNestingLimit + 1, ']'), std::nullopt },
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(NRWebViewController::fromJson(c.text, &error), c.value) << c.text.value_or("<none>");
        // No error is expected when a value was read or when there was no text to read. For "{"
        // both conditions are false, so a message must be present.
        EXPECT_EQ(error.empty(), c.value.has_value() || !c.text.has_value()) << c.text.value_or("<none>");
    }
    // Nested exactly to the limit, a value is still read.
    const size_t limit = foundation::kJsonNestingLimit;
    // The limit is inclusive: this many brackets are read, and one more is refused in the table
    // above.
    EXPECT_TRUE(NRWebViewController::fromJson(std::string(limit, '[') + std::string(limit, ']')).has_value());
}

// A page that posts a message nested far beyond the JSON limit is heard as a malformed message
// (no method, no arguments) instead of ending the program while its arguments are copied.
TEST_F(WrapperFixture, AMessageNestedTooDeepIsHeardAsMalformed)
{
    std::vector<std::string> events;
    // Set to show that it stays silent: the text names the method "error", but a message that
    // cannot be read is not taken apart for its method.
    wrapper->errorHandler = [&](const Json& error) { events.push_back("error:" + error.dump()); };
    wrapper->bridgeHandler = [&](const std::string& method, const Json& arguments) {
        events.push_back("bridge:" + method + ":" + arguments.dump());
    };
    const size_t depth = 100000;
    pagePosts(R"({"method":"error","arguments":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
    // An ordinary message afterwards shows that the bridge still works.
    pagePosts(R"({"method":"ping"})");
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(events, (std::vector<std::string> { "bridge::null", "bridge:ping:null" }));
}

TEST_F(WrapperFixture, EvaluationsPassResultsAndErrorsThrough)
{
    engine->answer("1+1", JavaScriptResult::value("2"));
    engine->answer("boom()", JavaScriptResult::failure("ReferenceError: boom"));
    std::vector<std::string> answers;
    for (const char* script : { "1+1", "boom()" })
        wrapper->evaluateJavaScript(script, [&](const Json& result, const std::optional<std::string>& error) {
            // A missing error is written as "-", so success reads "2|-" and a failure has null
            // before the bar.
            answers.push_back(result.dump() + "|" + error.value_or("-"));
        });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return answers.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(answers, (std::vector<std::string> { "2|-", "null|ReferenceError: boom" }));
}

TEST_F(WrapperFixture, CoffeeScriptLoadsTheCompilerOnlyWhenThePageHasNone)
{
    // Stands for the page's memory: once the compiler has arrived, the next typeof probe answers
    // "object".
    bool compilerLoaded = false;
    engine->setEvaluator([&](const std::string& script) {
        if (script == "typeof(CoffeeScript);")
            return JavaScriptResult::value(compilerLoaded ? "\"object\"" : "\"undefined\"");
        // Matches only at the start, since the compiler's own text also contains the name
        // CoffeeScript.
        if (script.find("CoffeeScript.eval(") == 0)
            return JavaScriptResult::value("\"hand-right\"");
        compilerLoaded = true; // the bundled compiler
        return JavaScriptResult::value("null");
    });

    std::vector<std::string> results;
    auto run = [&] {
        wrapper->evaluateCoffeeScript("Vorlen.Device.nextHand()", [&](const Json& result, const std::optional<std::string>&) {
            results.push_back(result.dump());
        });
        // Counted after the call, which relies on the answer arriving later from the main loop. An
        // answer given inside the call would make this wait for one too many.
        const size_t expected = results.size() + 1;
        // A failed ASSERT leaves only this lambda; the test body carries on after it.
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return results.size() == expected; }, std::chrono::seconds(5)));
    };
    run();
    const size_t afterFirst = engine->evaluatedScripts().size();
    ASSERT_EQ(afterFirst, 3u);
    EXPECT_EQ(engine->evaluatedScripts()[0], "typeof(CoffeeScript);");
    EXPECT_NE(engine->evaluatedScripts()[1].find("CoffeeScript"), std::string::npos); // the compiler itself
    // The size tells the compiler from a short script that merely mentions its name.
    EXPECT_GT(engine->evaluatedScripts()[1].size(), 10000u);
    EXPECT_EQ(engine->evaluatedScripts()[2], "CoffeeScript.eval(\"Vorlen.Device.nextHand()\")");

    run();
    // The second run adds only the probe and the eval, making 3 + 2 = 5 scripts.
    ASSERT_EQ(engine->evaluatedScripts().size(), afterFirst + 2);
    EXPECT_EQ(engine->evaluatedScripts()[afterFirst], "typeof(CoffeeScript);");
    EXPECT_EQ(engine->evaluatedScripts()[afterFirst + 1], "CoffeeScript.eval(\"Vorlen.Device.nextHand()\")");
    EXPECT_EQ(results, (std::vector<std::string> { "\"hand-right\"", "\"hand-right\"" }));
}

TEST_F(WrapperFixture, LinksToOtherHostsOpenInTheBrowserOnlyWhenActivated)
{
    std::vector<std::string> opened;
    // Replaced by a recorder, so the test starts no real browser.
    wrapper->openURLInSystemBrowser = [&](const std::string& url) { opened.push_back(url); };
    struct Case {
        std::string uri;
        NavigationType type;
        bool allowed;
        bool opens;
    };
    const Case cases[] = {
        { "http://127.0.0.1:8000/x/", NavigationType::LinkActivated, true, false },
        { "http://localhost:8000/x/", NavigationType::LinkActivated, true, false },
        { "file:///tmp/page.html", NavigationType::LinkActivated, true, false },
        { "https://example.com/", NavigationType::LinkActivated, false, true },
        // The host is compared whole: a name that merely contains "localhost" is another host.
        { "https://localhost.example.com/", NavigationType::LinkActivated, false, true },
        { "https://evil.com/?127.0.0.1", NavigationType::LinkActivated, false, true },
        { "https://example.com/form", NavigationType::FormSubmitted, true, false },
        { "https://example.com/", NavigationType::Other, true, false },
    };
    for (const Case& c : cases) {
        opened.clear();
        EXPECT_EQ(wrapper->decidePolicyForNavigationAction({ c.uri, c.type, false }), c.allowed) << c.uri;
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.uri;
    }

    // With the switch off, the same kind of link that was refused above loads in the view.
    wrapper->openLinksInSystemBrowser = false;
    opened.clear();
    EXPECT_TRUE(wrapper->decidePolicyForNavigationAction({ "https://example.com/", NavigationType::LinkActivated, false }));
    EXPECT_TRUE(opened.empty());

    // Through the view: the page's link is refused there and opened outside.
    wrapper->openLinksInSystemBrowser = true;
    // Goes in at the engine, which checks that the wrapper's policy is really connected to the
    // view.
    EXPECT_FALSE(engine->navigate("https://example.com/", NavigationType::LinkActivated));
    EXPECT_EQ(opened, (std::vector<std::string> { "https://example.com/" }));
}

TEST_F(WrapperFixture, LoadsMarkLoadingReadyAndCallTheHandler)
{
    int loads = 0;
    wrapper->loadingReadyHandler = [&](const Json& info) {
        EXPECT_EQ(info, Json::object());
        ++loads;
    };
    // The fake then ends the load by itself, so the test sends no start or finish report.
    engine->setFinishesLoadsAutomatically(true);
    wrapper->loadURL("http://127.0.0.1:1/page.html");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return loads == 1; }, std::chrono::seconds(5)));
    EXPECT_TRUE(wrapper->isLoadingReady());
    EXPECT_EQ(engine->loadedURIs().back(), "http://127.0.0.1:1/page.html");
}
