// The runner on its own, over a real compile pipeline and a page on the fake engine: the first
// program waits for a ready page, a run whose answer comes after the runner is gone reports
// nothing, and a failure the page already reported itself is not reported again.

#include "preview/PreviewRunner.h"

#include "PreviewControllerSupport.h"

using namespace previewtest;

namespace {

struct RunnerOverFakePage {
    std::shared_ptr<engine::CodeTranspiler> compiler = engine::CodeTranspiler::create();
    app::ProjectSettings settings;
    webkit::FakeWebEngine* engine = nullptr;
    std::unique_ptr<webkit::NRWebViewController> page;
    std::vector<app::NRDocumentStateUpdate> reports;
    webkit::JavaScriptResult runAnswer = webkit::JavaScriptResult::value("null");
    std::unique_ptr<preview::PreviewRunner> runner;

    RunnerOverFakePage()
    {
        auto owned = std::make_unique<webkit::FakeWebEngine>();
        engine = owned.get();
        engine->setEvaluator([this](const std::string& script) {
            return script.starts_with("VorlenDavuve.runtime.reset();") ? runAnswer : webkit::JavaScriptResult::value("null");
        });
        page = std::make_unique<webkit::NRWebViewController>(std::move(owned));
        runner = std::make_unique<preview::PreviewRunner>(preview::PreviewRunner::Parts {
            [this] { return compiler; }, *page, settings, [] { return std::optional<std::string>(); },
            [this](const app::NRDocumentStateUpdate& report) { reports.push_back(report); } });
    }

    void compile(const std::string& program)
    {
        const int64_t before = compiler->lastSuccessfulId();
        compiler->transpileFromString(foundation::fromUtf8(program));
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return compiler->lastSuccessfulId() > before && !compiler->hasPendingCoffeeScript(); }, 60s));
    }
    void pageIsReady()
    {
        engine->postScriptMessage(Json(Json { { "method", "DOMContentLoaded" } }.dump()).dump());
        ASSERT_TRUE(testsupport::drainMainQueue());
    }
    size_t runs() const
    {
        size_t count = 0;
        for (const std::string& script : engine->evaluatedScripts())
            count += script.starts_with("VorlenDavuve.runtime.reset();");
        return count;
    }
};

TEST(PreviewRunnerAlone, TheFirstProgramRunsOnlyInAReadyPageAndIsReportedOnce)
{
    RunnerOverFakePage r;
    r.compile("a = 1");
    r.runner->transpilationSuccess();
    EXPECT_EQ(r.runs(), 0u) << "no page to run in yet";
    EXPECT_FALSE(r.runner->isFirstLoadDone());

    r.pageIsReady();
    r.runner->transpilationSuccess();
    EXPECT_EQ(r.runs(), 1u);
    EXPECT_TRUE(r.runner->isEvaluating());
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_FALSE(r.runner->isEvaluating());
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0].state, app::NRDocumentStateUpdate::success(0).state);
}

TEST(PreviewRunnerAlone, ARunAnsweredAfterTheRunnerIsGoneReportsNothing)
{
    RunnerOverFakePage r;
    r.compile("a = 1");
    r.pageIsReady();
    r.runner->transpilationSuccess();
    ASSERT_EQ(r.runs(), 1u);
    r.runner.reset();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(r.reports.empty());
}

TEST(PreviewRunnerAlone, AFailureThePageReportedItselfIsNotReportedAgain)
{
    RunnerOverFakePage r;
    r.compile("a = 1");
    r.pageIsReady();
    r.runAnswer = webkit::JavaScriptResult::failure("TypeError: boom");
    r.runner->transpilationSuccess();
    // The page's own report comes while the run is still out.
    r.runner->handleRuntimeError(Json { { "message", "TypeError: boom" }, { "lineNumber", 3 }, { "colNumber", 1 } });
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0].message, std::optional<std::string>("TypeError: boom"));

    // A failure the page did not see is reported by the run itself.
    r.compile("b = 2");
    r.runner->evaluateClientCode();
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_EQ(r.reports.size(), 2u);
    EXPECT_EQ(r.reports[1].message, std::optional<std::string>("TypeError: boom"));
}

} // namespace
