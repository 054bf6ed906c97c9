// Running each compile in the page and the state reports: the first run, the live-update delay,
// while loops, compile errors, run-time errors mapped to CoffeeScript, module errors, and the
// bridge messages the preview routes.

#include "PreviewControllerSupport.h"

#include "engine/SourceMap.h"
#include "preview/LayerSites.h"

#include <algorithm>

using namespace previewtest;

namespace {

// A program whose line 3 throws when it runs.
constexpr const char* kThrowingProgram = "a = 1\nb = 2\nthrow new Error('boom')\n";

bool isOk(const app::NRDocumentStateUpdate& report) { return report.state == app::NRDocumentStateOk; }

} // namespace

TEST_F(PreviewFixture, TheFirstCompileRunsAtOnceAndReportsItsDuration)
{
    document->config().setValue(app::UpdateDelay, 0); // live updates off: the first run still happens
    openAndRun();
    ASSERT_EQ(runs(), 1u);
    const std::string script = scriptsStartingWith("VorlenDavuve.runtime.reset();")[0];
    EXPECT_EQ(script, "VorlenDavuve.runtime.reset();" + editor->compiler->javaScript() + ";\n\n//@ sourceURL=app.js");
    EXPECT_NE(script.find(engine::CodeTranspiler::kCompiledCodeIdPrefix), std::string::npos);
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_TRUE(isOk(reports->reports[0]));
    EXPECT_EQ(reports->reports[0].duration, std::optional<double>(editor->compiler->duration()));
    EXPECT_GT(*reports->reports[0].duration, 0);
    EXPECT_TRUE(preview->isFirstLoadDone());
    EXPECT_EQ(preview->lastProcessedClientCodeId(), static_cast<uint64_t>(editor->compiler->lastSuccessfulId()));

    // With live updates off an edit changes nothing in the page…
    editor->type("layer = new Layer\nlayer.x = 10\n");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return editor->compiler->isIdle() && !editor->compiler->hasPendingCoffeeScript(); }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(runs(), 1u);
    // …until a reload: the new page recompiles and the program runs there.
    preview->reload();
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return runs() == 2; }, 60s));
    EXPECT_NE(scriptsStartingWith("VorlenDavuve.runtime.reset();")[1].find("layer.x = 10"), std::string::npos);
}

// At launch the program compiles long before the page is ready. Its first run must not wait for
// the live-update delay that later runs wait for.
TEST_F(PreviewFixture, TheFirstProgramRunsAtOnceAlsoWhenItCompiledBeforeThePageWasReady)
{
    document->config().setValue(app::UpdateDelay, 600.0); // longer than any wait here
    editor->type("layer = new Layer\n");
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return editor->compiler->lastSuccessfulId() >= 0 && editor->compiler->isIdle(); }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(runs(), 0u);
    EXPECT_FALSE(preview->isFirstLoadDone());

    openAndRun();
    EXPECT_EQ(runs(), 1u);
    EXPECT_TRUE(preview->isFirstLoadDone());
    EXPECT_NE(scriptsStartingWith("VorlenDavuve.runtime.reset();")[0].find("new Layer"), std::string::npos);
}

TEST_F(PreviewFixture, ABurstOfEditsRunsOnlyTheLastProgramAfterTheDelay)
{
    document->config().setValue(app::UpdateDelay, 0.3);
    openAndRun();
    const auto started = std::chrono::steady_clock::now();
    for (int x : { 1, 2, 3 })
        editor->type("layer = new Layer\nlayer.x = " + std::to_string(x) + "\n");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return runs() == 2; }, 60s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_NE(scriptsStartingWith("VorlenDavuve.runtime.reset();")[1].find("layer.x = 3"), std::string::npos);
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(0.3)));
    EXPECT_EQ(runs(), 2u);
    EXPECT_FALSE(preview->isEvaluationPending());
}

TEST_F(PreviewFixture, WhileLoopsAreReportedAndNeverRunAlsoInTheFirstProgram)
{
    editor->text = foundation::fromUtf8("x = 0\n\nwhile x < 10\n  x++\n");
    ASSERT_TRUE(waitForLoad());
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(waitForReports(1));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(runs(), 0u);
    ASSERT_EQ(reports->reports.size(), 1u);
    const app::NRDocumentStateUpdate& report = reports->reports[0];
    EXPECT_EQ(report.type, std::optional<std::string>("syntax"));
    EXPECT_EQ(report.message, std::optional<std::string>("Please don't use while loops."));
    EXPECT_EQ(report.lineIndex.value, 3);
    EXPECT_EQ(report.columnIndex.value, 1);

    // Once the loop is gone the program runs.
    document->config().setValue(app::UpdateDelay, 0.001);
    editor->type("x = 0\n");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return runs() == 1; }, 60s));
}

TEST_F(PreviewFixture, CompileErrorsAreReportedAtTheirLineAndColumnPlusOne)
{
    openAndRun();
    editor->type("a = 1\nb = (\n");
    ASSERT_TRUE(waitForReports(2));
    const app::NRDocumentStateUpdate& report = reports->reports[1];
    EXPECT_EQ(report.state, app::NRDocumentStateError);
    EXPECT_EQ(report.type, std::optional<std::string>("syntax"));
    EXPECT_TRUE(report.message.has_value() && !report.message->empty());
    EXPECT_EQ(report.lineIndex.value, 2); // the compiler's 0-based line 1, shown 1-based
    EXPECT_FALSE(report.duration.has_value());

    // A failure without a usable place (the compiler's own fallback, or a malformed location) is
    // at no line: line and column 0 mark nothing and scroll nowhere, never line 1.
    for (const Json& failure : { Json { { "lineNumber", "-1" }, { "errorType", "Transpiler" }, { "message", "no place" } },
                                 Json { { "message", "no place" }, { "location", { { "first_line", -3 }, { "first_column", 2 } } } },
                                 Json { { "message", "no place" }, { "location", { { "first_line", "4" } } } } }) {
        const size_t before = reports->reports.size();
        foundation::NotificationCenter::defaultCenter().post(engine::CodeTranspiler::kTranspilationFailureNotification,
                                                             editor->compiler.get(), failure);
        ASSERT_EQ(reports->reports.size(), before + 1) << failure.dump();
        EXPECT_EQ(reports->reports.back().message, std::optional<std::string>("no place"));
        EXPECT_EQ(reports->reports.back().lineIndex.value, 0) << failure.dump();
        EXPECT_EQ(reports->reports.back().columnIndex.value, 0) << failure.dump();
    }
}

TEST_F(PreviewFixture, RunTimeErrorsAreMappedToCoffeeScriptOnlyWhenTheyComeFromTheProgram)
{
    editor->text = foundation::fromUtf8(kThrowingProgram);
    openAndRun();
    const Json& map = editor->compiler->sourceMap();
    // Find where the throw sits in the generated JavaScript.
    const std::string js = editor->compiler->javaScript();
    int64_t jsLine = 1;
    for (size_t i = 0; i < js.find("throw"); ++i)
        jsLine += js[i] == '\n';
    std::shared_ptr<engine::Location> expected = engine::SourceMap::jsToCoffeeLocation(map, jsLine, 1);
    ASSERT_EQ(expected->firstLine.value, 2);

    struct Case {
        Json arguments;
        int64_t line;
        int64_t column;
    };
    const Case cases[] = {
        { { { "message", "Error: boom" }, { "lineNumber", jsLine }, { "colNumber", 1 }, { "type", "coffeescript" } }, 3, 1 },
        // Another script's error keeps the page's numbers, made 0-based.
        { { { "message", "TypeError: x" }, { "lineNumber", 12 }, { "colNumber", 5 }, { "type", "javascript" } }, 11, 4 },
        // Only a message (the bootstrap script's missing-library report).
        { { { "message", "[vorlen.js] Vorlen library missing or corrupt." } }, 0, 0 },
    };
    for (const Case& c : cases) {
        reports->reports.clear();
        pagePosts("runtime.error", c.arguments);
        ASSERT_TRUE(waitForReports(1));
        const app::NRDocumentStateUpdate& report = reports->reports[0];
        EXPECT_EQ(report.type, std::optional<std::string>("runtime")) << c.arguments.dump();
        EXPECT_EQ(report.message, std::optional<std::string>(c.arguments["message"].get<std::string>()));
        EXPECT_EQ(report.lineIndex.value, c.line) << c.arguments.dump();
        EXPECT_EQ(report.columnIndex.value, c.column) << c.arguments.dump();
    }
}

TEST_F(PreviewFixture, AFailedRunThatThePageDidNotReportStillGivesARuntimeReport)
{
    editor->text = foundation::fromUtf8(kThrowingProgram);
    // The engine's message names the line of the evaluated text where the program's line 3 throws.
    engine->setEvaluator([this](const std::string& script) {
        if (script.starts_with("VorlenDavuve.runtime.reset();")) {
            const size_t at = script.find("throw");
            int64_t line = 1;
            for (size_t i = 0; i < at; ++i)
                line += script[i] == '\n';
            return webkit::JavaScriptResult::failure("http://127.0.0.1:9/p/.temp.html:" + std::to_string(line) + ":9: Error: boom");
        }
        return answer(script);
    });
    ASSERT_TRUE(waitForLoad());
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(waitForReports(1));
    const app::NRDocumentStateUpdate& report = reports->reports[0];
    EXPECT_EQ(report.state, app::NRDocumentStateError);
    EXPECT_EQ(report.type, std::optional<std::string>("runtime"));
    EXPECT_EQ(report.message, std::optional<std::string>("Error: boom"));
    EXPECT_EQ(report.lineIndex.value, 3);

    // A failure with no place still replaces the Ok it would otherwise leave standing.
    engine->setEvaluator([this](const std::string& script) {
        if (script.starts_with("VorlenDavuve.runtime.reset();"))
            return webkit::JavaScriptResult::failure("SyntaxError: Unexpected end of script");
        return answer(script);
    });
    reports->reports.clear();
    preview->evaluateClientCode();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reports->reports[0].type, std::optional<std::string>("runtime"));
    EXPECT_EQ(reports->reports[0].message, std::optional<std::string>("SyntaxError: Unexpected end of script"));

    // A place whose numbers do not fit 64 bits (a program may throw text that looks like a place)
    // is a place beyond the program, not the end of the process.
    engine->setEvaluator([this](const std::string& script) {
        if (script.starts_with("VorlenDavuve.runtime.reset();"))
            return webkit::JavaScriptResult::failure("http://127.0.0.1:9/p/.temp.html:99999999999999999999:99999999999999999999: Error: far");
        return answer(script);
    });
    reports->reports.clear();
    preview->evaluateClientCode();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reports->reports[0].type, std::optional<std::string>("runtime"));
    EXPECT_EQ(reports->reports[0].message, std::optional<std::string>("Error: far"));
}

TEST_F(PreviewFixture, APageWithoutItsRuntimeKeepsTheLibraryReportStanding)
{
    engine->setEvaluator([this](const std::string& script) {
        if (script.starts_with("VorlenDavuve.runtime.reset();"))
            return webkit::JavaScriptResult::failure("ReferenceError: Can't find variable: VorlenDavuve");
        return answer(script);
    });
    ASSERT_TRUE(waitForLoad());
    // What the bootstrap script reports when "vorlen/vorlen.js" did not define the library.
    pagePosts("runtime.error", Json { { "message", "[vorlen.js] Vorlen library missing or corrupt. Select File → Update Vorlen." } });
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return runs() == 1; }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].type, std::optional<std::string>("runtime"));
    EXPECT_TRUE(reports->reports[0].message->starts_with("[vorlen.js] Vorlen library missing")) << *reports->reports[0].message;

    // A new page with its runtime reports its own failures again.
    preview->reload();
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return reports->reports.size() == 2; }, 60s));
    EXPECT_EQ(reports->reports[1].message, std::optional<std::string>("ReferenceError: Can't find variable: VorlenDavuve"));
}

TEST_F(PreviewFixture, NothingRunsInANewPageBeforeItIsReady)
{
    openAndRun();
    preview->reload();
    EXPECT_FALSE(preview->webViewController().isDocumentReady());
    preview->evaluateClientCode();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(runs(), 1u);
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return runs() == 2; }, 60s));
}

// With live updates off, a save reloads the page while the program just typed is still being
// compiled: that compile ends before the new page is ready, and the page must still get the
// program once it is.
TEST_F(PreviewFixture, AReloadRunsTheProgramInItsPageAlsoWhenACompileEndsWhileThePageLoads)
{
    document->config().setValue(app::UpdateDelay, -1);
    openAndRun();
    for (int save = 1; save <= 3; ++save) {
        const std::string assignment = "layer.x = " + std::to_string(save * 10);
        preview->reload();
        editor->type("layer = new Layer\n" + assignment + "\n");
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return editor->compiler->isIdle() && !editor->compiler->hasPendingCoffeeScript(); }, 60s));
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_EQ(runs(), size_t(save)) << "nothing runs in a page that is not ready";
        EXPECT_TRUE(preview->reloadJSPending());
        pagePosts("DOMContentLoaded");
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return runs() == size_t(save) + 1; }, 60s)) << "save " << save;
        EXPECT_NE(scriptsStartingWith("VorlenDavuve.runtime.reset();").back().find(assignment), std::string::npos);
        EXPECT_FALSE(preview->reloadJSPending());
    }
    // The request was answered: a later edit does not run.
    editor->type("layer = new Layer\nlayer.x = 99\n");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return editor->compiler->isIdle() && !editor->compiler->hasPendingCoffeeScript(); }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(runs(), 4u);
}

TEST_F(PreviewFixture, AnErrorOfAnOutdatedRunIsDroppedAndAModuleErrorWinsOverRunTimeErrors)
{
    openAndRun();
    // A newer compile has started (and failed) while the previous program runs again: an error
    // of that run comes from an outdated program and is dropped.
    editor->type("layer = new Layer\nlayer.y = (\n");
    ASSERT_TRUE(waitForReports(2));
    ASSERT_GT(editor->compiler->lastId(), editor->compiler->lastSuccessfulId());
    reports->reports.clear();
    preview->evaluateClientCode();
    ASSERT_TRUE(preview->isEvaluating());
    preview->handleRuntimeError(Json { { "message", "old" }, { "lineNumber", 1 }, { "colNumber", 1 }, { "type", "coffeescript" } });
    EXPECT_TRUE(reports->reports.empty());
    ASSERT_TRUE(testsupport::drainMainQueue());

    // A module that does not build: every run-time error shows the module error instead.
    writeText(project / "modules" / "broken.coffee", "x = (\n");
    preview->reload();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !preview->isLoading(); }, 60s));
    ASSERT_NE(preview->vorlenModuleManager(), nullptr);
    ASSERT_TRUE(preview->vorlenModuleManager()->lastError().has_value());
    reports->reports.clear();
    pagePosts("runtime.error", Json { { "message", "boom" }, { "lineNumber", 7 }, { "colNumber", 2 }, { "type", "coffeescript" } });
    ASSERT_TRUE(waitForReports(1));
    const app::NRDocumentStateUpdate& report = reports->reports[0];
    EXPECT_EQ(report.type, std::optional<std::string>("module"));
    EXPECT_TRUE(report.message->starts_with("ModuleBuildError: broken.coffee")) << *report.message;
    EXPECT_EQ(report.lineIndex.value, 7);
    EXPECT_FALSE(scriptsStartingWith("console.error(").empty());

    // After the page loads, the module error is shown at once.
    reports->reports.clear();
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reports->reports[0].type, std::optional<std::string>("module"));
}

TEST_F(PreviewFixture, BridgeMessagesReachThePanelAndThePhoneScale)
{
    appkit::View panelParent { graphics::Rect { 0, 0, 200, 600 } };
    auto panelOwned = std::make_unique<webkit::FakeWebEngine>();
    webkit::FakeWebEngine* panelEngine = panelOwned.get();
    panelEngine->setEvaluator([](const std::string&) { return webkit::JavaScriptResult::value("null"); });
    auto panel = std::make_shared<preview::NRLayerPanelViewController>(*document, &panelParent, std::move(panelOwned));
    preview->setLayerPanelViewController(panel);
    EXPECT_EQ(panel->vorlenViewController, preview.get());
    ASSERT_TRUE(waitForLoad());

    pagePosts("ui:layers", Json { { "data", { { "layers", Json::array() } } } });
    pagePosts("ui", Json { { "x", 1 } });
    pagePosts("change:phoneScale", Json { { "phoneScale", 0.6 } });
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_EQ(panelEngine->evaluatedScripts().size(), 1u);
    EXPECT_EQ(panelEngine->evaluatedScripts()[0], "window._receive(\"ui:layers\", {\n  \"data\": {\n    \"layers\": []\n  }\n})");
    EXPECT_EQ(preview->phoneScale(), std::optional<double>(0.6));

    // "device:change" reads the page's device state again.
    const size_t picks = scriptsStartingWith("JSON.stringify(_.pick(").size();
    pagePosts("device:change", pageDevice());
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(scriptsStartingWith("JSON.stringify(_.pick(").size(), picks + 1);
}

TEST_F(PreviewFixture, TheInspectorIsShownAndToggled)
{
    preview->showInspector();
    EXPECT_TRUE(engine->isInspectorVisible());
    preview->toggleInspector();
    EXPECT_FALSE(engine->isInspectorVisible());
    preview->toggleInspector();
    EXPECT_TRUE(engine->isInspectorVisible());
}

TEST_F(PreviewFixture, EachRunIsPrecededByWhereTheCompileSaysItsLayersAreMade)
{
    document->config().setValue(app::UpdateDelay, 0.01);
    openAndRun();
    editor->type("x = 1\ncard = new Layer\ncard.x = 10\n");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return runs() == 2; }, 60s));
    const foundation::Json* sites = foundation::member(editor->compiler->info(), "layerSites");
    ASSERT_TRUE(sites && sites->is_object() && sites->size() == 1) << editor->compiler->info().dump();
    const std::string line = sites->begin().key();
    const foundation::Json places = sites->begin().value();
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0][1], "#1:7") << "the hash of the call's place in the CoffeeScript text";
    // Where the page finds the "new": the line and column the table gives, in the evaluated text.
    const std::vector<std::string>& scripts = engine->evaluatedScripts();
    const auto run = std::find(scripts.begin(), scripts.end(), scriptsStartingWith("VorlenDavuve.runtime.reset();")[1]);
    ASSERT_NE(run, scripts.begin());
    EXPECT_EQ(*(run - 1), preview::layerSitesScript(editor->compiler->info(), 0)) << "given just before the run";
    std::vector<std::string> lines;
    for (size_t start = 0, end; start <= run->size(); start = end + 1) {
        end = run->find('\n', start);
        if (end == std::string::npos)
            end = run->size();
        lines.push_back(run->substr(start, end - start));
    }
    const size_t lineIndex = std::stoul(line) - 1;
    ASSERT_LT(lineIndex, lines.size());
    EXPECT_EQ(lines[lineIndex].substr(places[0][0].get<size_t>() - 1, 9), "new Layer");
}

TEST(LayerSitesScript, TheFirstLineMovesByThePrefixNamesPassAndMalformedPlacesAreDropped)
{
    const foundation::Json info = foundation::Json::parse(R"({"layerSites": {
        "1": [[1, "#0:0"], [12, "#0:11"], ["x", "#0:1"], [3], [4, 5]],
        "7": [[9, "#6:4"], [20, "#6:15", "box"], [30, "#6:25", 3], [40, "#6:35", "a", "b"]],
        "8": "nonsense",
        "9": []}})");
    const std::string script = preview::layerSitesScript(info, 40);
    EXPECT_NE(script.find(R"({"1":[[41,"#0:0"],[52,"#0:11"]],"7":[[9,"#6:4"],[20,"#6:15","box"]]})"), std::string::npos) << script;
    EXPECT_NE(script.find("typeof runtime.setLayerSites === 'function'"), std::string::npos) << "an older runtime is left alone";
    EXPECT_NE(preview::layerSitesScript(foundation::Json::object(), 40).find("setLayerSites({})"), std::string::npos);
}
