// Evaluations and page messages on the fake engine: answers arrive later on the main queue, from
// the table or the handler, and nothing arrives once the view is gone.

#include "platform/dispatch/Queue.h"
#include "platform/webkit/FakeWebEngine.h"
#include "platform/webkit/WebView.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using webkit::FakeWebEngine;
using webkit::JavaScriptResult;
using webkit::WebView;

namespace {

// Each test drives a WebView over a fake engine: the fixture hands the engine to the view and
// keeps a raw pointer to play the page's side. A test prepares answers, evaluates scripts or posts
// messages, then runs the main loop until its captured variables show the result. Waiting ends on
// a condition, with 60 s as the bound; drain() serves the test that expects silence and so has no
// condition to wait for.
struct ScriptFixture : ::testing::Test {
    ScriptFixture()
    {
        auto owned = std::make_unique<FakeWebEngine>();
        // Taken before the move, which leaves `owned` empty. The view receives the engine, so the
        // pointer is for use only while the view exists.
        engine = owned.get();
        view = std::make_unique<WebView>(graphics::Rect {}, std::move(owned));
    }

    void drain()
    {
        bool reached = false;
        // A marker queued behind whatever is already waiting: with blocks run in order, its turn
        // means the earlier ones have had theirs. A failed ASSERT here leaves only drain(), not
        // the calling test.
        dispatch::mainQueue().async([&] { reached = true; });
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return reached; }, 60s));
    }

    FakeWebEngine* engine = nullptr;
    std::unique_ptr<WebView> view;
};

} // namespace

TEST_F(ScriptFixture, EvaluationsAnswerLaterFromTheTableThenTheHandler)
{
    engine->answer("1+1", JavaScriptResult::value("2"));
    engine->answer("boom()", JavaScriptResult::failure("ReferenceError: Can't find variable: boom"));
    // The evaluator also answers "1+1", with a different value, so asking it before the table
    // would show up as a wrong first result.
    engine->setEvaluator([](const std::string& script) {
        return script == "1+1" ? JavaScriptResult::value("\"the table should have answered\"") : JavaScriptResult::value("\"handled\"");
    });

    struct Case {
        std::string script;
        std::string json;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        { "1+1", "2", std::nullopt },
        { "boom()", "", "ReferenceError: Can't find variable: boom" },
        { "anything else", "\"handled\"", std::nullopt },
    };
    std::vector<JavaScriptResult> results;
    // Results are stored as they complete and compared by index below, so the answers must also
    // come in the order of the calls.
    for (const Case& item : cases)
        view->evaluateJavaScript(item.script, [&](const JavaScriptResult& result) { results.push_back(result); });
    EXPECT_TRUE(results.empty()) << "an evaluation never completes before it returns";
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return results.size() == std::size(cases); }, 60s));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(results[i].json, cases[i].json) << cases[i].script;
        EXPECT_EQ(results[i].error, cases[i].error) << cases[i].script;
        EXPECT_EQ(results[i].succeeded(), !cases[i].error) << cases[i].script;
    }
    EXPECT_EQ(engine->evaluatedScripts(), (std::vector<std::string> { "1+1", "boom()", "anything else" }));
}

TEST_F(ScriptFixture, AnUnansweredScriptIsAnErrorAndAMissingCompletionIsAllowed)
{
    std::optional<JavaScriptResult> result;
    view->evaluateJavaScript("window._receive('x', null)"); // sent without waiting, as bridge calls are
    view->evaluateJavaScript("unknown", [&](const JavaScriptResult& answer) { result = answer; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return result.has_value(); }, 60s));
    EXPECT_FALSE(result->succeeded());
    EXPECT_EQ(result->error, std::string(FakeWebEngine::kNoAnswerMessage));
    // The script sent without a completion is counted too.
    EXPECT_EQ(engine->evaluatedScripts().size(), 2u);
}

TEST_F(ScriptFixture, PageMessagesArriveInOrderOnTheMainQueue)
{
    std::vector<std::string> messages;
    view->setScriptMessageHandler([&](const std::string& json) { messages.push_back(json); });
    engine->postScriptMessage(R"({"method":"DOMContentLoaded"})");
    // This message is a JSON string that itself holds JSON; it must arrive with its quotes and
    // escapes untouched, not unwrapped.
    engine->postScriptMessage("\"{\\\"method\\\":\\\"ping\\\"}\"");
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return messages.size() == 2; }, 60s));
    EXPECT_EQ(messages[0], R"({"method":"DOMContentLoaded"})");
    EXPECT_EQ(messages[1], "\"{\\\"method\\\":\\\"ping\\\"}\"");
}

TEST_F(ScriptFixture, NothingArrivesOnceTheViewIsGone)
{
    // With an answer ready, silence can only come from the view being gone.
    engine->answer("1", JavaScriptResult::value("1"));
    bool answered = false;
    bool messaged = false;
    bool loaded = false;
    view->setScriptMessageHandler([&](const std::string&) { messaged = true; });
    view->setLoadFinishedHandler([&] { loaded = true; });
    view->evaluateJavaScript("1", [&](const JavaScriptResult&) { answered = true; });
    view->loadURI("http://127.0.0.1:1/");
    // The load is taken to its end before reset(), since the engine went to the view and must not
    // be called afterwards.
    engine->startLoad();
    engine->commitLoad();
    engine->finishLoad();
    engine->postScriptMessage("1");
    view.reset();
    drain();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(messaged);
    EXPECT_FALSE(loaded);
}

TEST_F(ScriptFixture, TheViewIsTransparentUntilAskedAndAcceptsNoDrops)
{
    // A page without a background of its own shows what lies under the view.
    EXPECT_FALSE(engine->drawsBackground());
    view->setDrawsBackground(true);
    EXPECT_TRUE(engine->drawsBackground());
    EXPECT_FALSE(view->isDropTarget());
}
