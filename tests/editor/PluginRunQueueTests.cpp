// Plug-in runs of a pane, one at a time, each under a time limit, on pages whose answers the test
// gives by hand.

#include "editor/PluginRunQueue.h"
#include "support/LogRecorder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace editor {
namespace {

using foundation::Json;
using namespace std::chrono_literals;

// A page that answers the bookkeeping scripts of a run at once and holds back the answer of
// `plugin.run(…)` until the test gives it. Every page made is recorded, and whether it is gone.
struct HeldPages {
    struct Page {
        std::vector<std::string> coffeeScripts;
        std::vector<std::string> runScripts;
        PluginScriptHost::Completion heldRun;
        bool gone = false;
    };
    std::vector<std::shared_ptr<Page>> pages;

    struct Host : PluginScriptHost {
        explicit Host(std::shared_ptr<Page> hostedPage) : page(std::move(hostedPage)) {}
        ~Host() override { page->gone = true; }
        std::shared_ptr<Page> page;
        static void later(Completion completion, std::optional<Json> value)
        {
            dispatch::mainQueue().async([completion, value] { completion(value, std::nullopt); });
        }
        void evaluateCoffeeScript(const std::string& source, Completion completion) override
        {
            page->coffeeScripts.push_back(source);
            later(completion, Json(nullptr));
        }
        void evaluateJavaScript(const std::string& script, Completion completion) override
        {
            if (script.rfind("typeof plugin.run", 0) == 0)
                return later(completion, Json("function"));
            if (script.rfind("plugin.run(", 0) != 0)
                return later(completion, Json(nullptr));
            page->runScripts.push_back(script);
            page->heldRun = completion;
        }
    };

    HeldPages()
    {
        setPluginScriptHostFactory([this] {
            pages.push_back(std::make_shared<Page>());
            return std::make_unique<Host>(pages.back());
        });
    }
    ~HeldPages() { setPluginScriptHostFactory({}); }

    // Waits until the page's run is held, then answers it with `result`.
    bool answerRun(size_t page, const std::string& result)
    {
        if (!dispatch::runMainLoopUntil([&] { return pages.size() > page && pages[page]->heldRun; }, 60s))
            return false;
        auto completion = std::exchange(pages[page]->heldRun, nullptr);
        completion(Json(result), std::nullopt);
        return true;
    }
};

struct Outcomes {
    std::vector<PluginRunOutcome> list;
    PluginRunQueue::Finished add()
    {
        return [this](const PluginRunOutcome& outcome) { list.push_back(outcome); };
    }
    bool waitFor(size_t count) { return dispatch::runMainLoopUntil([&] { return list.size() >= count; }, 60s); }
};

TEST(PluginRunQueue, RunsOneAtATimeEachWithItsOwnPluginOverTheCodeTheOneBeforeLeft)
{
    HeldPages pages;
    std::string code = "a";
    PluginRunQueue queue([&] { return code; });
    Outcomes outcomes;
    queue.enqueue("plugin.run = (code) -> code + 'A'", [&](const PluginRunOutcome& outcome) {
        code = *outcome.text;
        outcomes.list.push_back(outcome);
    });
    queue.enqueue("plugin.run = (code) -> code + 'B'", outcomes.add());
    EXPECT_TRUE(queue.isBusy());

    ASSERT_TRUE(pages.answerRun(0, "aA"));
    ASSERT_TRUE(outcomes.waitFor(1));
    ASSERT_TRUE(pages.answerRun(0, "aAB"));
    ASSERT_TRUE(outcomes.waitFor(2));

    // One page for both; the second plug-in was compiled only after the first run had ended, and
    // was handed the first one's result.
    ASSERT_EQ(pages.pages.size(), 1u);
    const HeldPages::Page& page = *pages.pages[0];
    ASSERT_EQ(page.coffeeScripts.size(), 2u);
    EXPECT_NE(page.coffeeScripts[0].find("'A'"), std::string::npos);
    EXPECT_NE(page.coffeeScripts[1].find("'B'"), std::string::npos);
    EXPECT_EQ(page.runScripts, (std::vector<std::string> { "plugin.run(\"a\")", "plugin.run(\"aA\")" }));
    EXPECT_EQ(outcomes.list[1].text, std::optional<std::string>("aAB"));
    EXPECT_FALSE(queue.isBusy());
}

TEST(PluginRunQueue, ARunPastItsTimeLimitFailsItsPageGoesAndTheNextRunGetsANewOne)
{
    HeldPages pages;
    testsupport::LogRecorder log("plugin");
    PluginRunQueue queue([] { return std::string("code"); }, dispatch::Seconds(0.2));
    Outcomes outcomes;
    queue.enqueue("plugin.run = (code) -> loop then null", outcomes.add());
    queue.enqueue("plugin.run = (code) -> code + '!'", outcomes.add());

    ASSERT_TRUE(outcomes.waitFor(1));
    EXPECT_FALSE(outcomes.list[0].succeeded());
    EXPECT_EQ(outcomes.list[0].alertMessage(), "Plugin error: the plug-in did not finish within 0.2 seconds");
    EXPECT_EQ(log.count("Plugin.run error: the plug-in did not finish within 0.2 seconds"), 1u) << ::testing::PrintToString(log.messages());
    ASSERT_GE(pages.pages.size(), 1u);
    EXPECT_TRUE(pages.pages[0]->gone);

    // The next run is on a new page and finishes there.
    ASSERT_TRUE(pages.answerRun(1, "code!"));
    ASSERT_TRUE(outcomes.waitFor(2));
    EXPECT_EQ(outcomes.list[1].text, std::optional<std::string>("code!"));
    EXPECT_FALSE(pages.pages[1]->gone);
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(outcomes.list.size(), 2u);
}

TEST(PluginRunQueue, WithoutAScriptPageEveryRunFailsInTurn)
{
    setPluginScriptHostFactory({});
    PluginRunQueue queue([] { return std::string("code"); });
    Outcomes outcomes;
    queue.enqueue("plugin.run = (code) -> code", outcomes.add());
    queue.enqueue("plugin.run = (code) -> code", outcomes.add());
    ASSERT_TRUE(outcomes.waitFor(2));
    for (const PluginRunOutcome& outcome : outcomes.list)
        EXPECT_EQ(outcome.alertMessage(), "Plugin error: plug-ins cannot run: there is no script page");
}

// A queue that goes while a run waits for its page calls no one back.
TEST(PluginRunQueue, AQueueThatGoesMidRunCallsNoOneBack)
{
    HeldPages pages;
    Outcomes outcomes;
    {
        PluginRunQueue queue([] { return std::string("code"); }, dispatch::Seconds(0.1));
        queue.enqueue("plugin.run = (code) -> code", outcomes.add());
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !pages.pages.empty() && pages.pages[0]->heldRun; }, 60s));
    }
    EXPECT_TRUE(pages.pages[0]->gone);
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(0.1)));
    EXPECT_TRUE(outcomes.list.empty());
}

} // namespace
} // namespace editor
