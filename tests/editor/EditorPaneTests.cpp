// The editor pane on the real compiler: error display after the settle delay, the OK message,
// reports without a position, copying with colours, snippets that compile, plug-ins, the layer
// panel and layer highlights. The reports are posted here as the preview posts them; the road from
// a compile to the marker through the real preview is tested with the application's panes.

#include "EditorHarness.h"

#include "platform/appkit/Pasteboard.h"
#include "platform/graphics/ColorExtras.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

using namespace editor;
using namespace editor::testing;
using foundation::Json;
using foundation::UString;

namespace {

int documentTag = 0;

// A pane over a real transpiler, the object of whose reports is `documentTag`.
struct PaneHarness {
    explicit PaneHarness(double updateDelay = 0.05)
        : window(graphics::Rect { 0, 0, 600, 400 }, appkit::WindowStyleTitled)
    {
        settings.setValue(app::UpdateDelay, updateDelay);
        CodeEditPaneEnvironment environment;
        environment.document = &documentTag;
        environment.settings = &settings;
        environment.saveSettings = [this] { ++saves; };
        environment.userDefaults = &scratch.defaults;
        environment.showAlert = [this](const std::string& message, const std::string&) { alerts.push_back(message); };
        environment.layerPanelSplit = [this]() -> appkit::SplitPositionSource* { return split.get(); };
        pane = makeCodeEditPane(environment, *window.contentView());
    }
    QKCodeTextView& text() { return *pane->textView(); }
    bool waitFor(const std::function<bool()>& condition) { return dispatch::runMainLoopUntil(condition, std::chrono::seconds(20)); }

    ScratchDefaults scratch;
    app::ProjectSettings settings;
    int saves = 0;
    std::vector<std::string> alerts;
    std::unique_ptr<appkit::SplitPositionSource> split;
    appkit::Window window;
    std::shared_ptr<NRCodeEditViewController> pane;
};

// A divider that moves at once.
struct FakeSplit : appkit::SplitPositionSource {
    double position = 1000;
    double length = 1000;
    double splitPosition() const override { return position; }
    double splitLength() const override { return length; }
    double maximumSplitPosition() const override { return length; }
    void setSplitPosition(double to, bool, std::function<void()> completion) override
    {
        position = to;
        if (completion)
            completion();
    }
};

// A plug-in page that answers from the test's table instead of running scripts: the plug-in
// always defines `run`, and running it answers `answer` or fails with `error`.
struct PluginAnswers {
    Json answer;
    std::optional<std::string> error;
    std::function<void()> duringRun;
};

struct ScriptedHost : PluginScriptHost {
    explicit ScriptedHost(PluginAnswers& scripted) : answers(scripted) {}
    PluginAnswers& answers;
    static void later(Completion completion, std::optional<Json> value, std::optional<std::string> error = std::nullopt)
    {
        if (completion)
            dispatch::mainQueue().async([completion, value, error] { completion(value, error); });
    }
    void evaluateCoffeeScript(const std::string&, Completion completion) override { later(completion, Json(nullptr)); }
    void evaluateJavaScript(const std::string& script, Completion completion) override
    {
        if (script.rfind("typeof plugin.run", 0) == 0)
            return later(completion, Json("function"));
        if (script.rfind("plugin.run(", 0) != 0)
            return later(completion, Json(nullptr));
        if (answers.duringRun)
            answers.duringRun();
        later(completion, answers.error ? std::nullopt : std::optional<Json>(answers.answer), answers.error);
    }
};

std::string titleOf(ErrorButton& button) { return button.title(); }

} // namespace

TEST(EditorPaneErrors, AnErrorReportIsShownAfterTheDelayAndAFixShowsTheTime)
{
    PaneHarness harness;
    harness.pane->setContent(u"a = 1\nx = (\n");
    ASSERT_TRUE(harness.waitFor([&] { return harness.pane->showErrors(); }));
    // The compiler's 0-based line 1, column 4, as the preview reports it.
    app::NRDocumentStateUpdate::syntaxError("missing )", 1, 4).post(&documentTag);
    ASSERT_EQ(harness.text().errors().size(), 1u);
    const QKCodeError error = harness.text().errors().front();
    EXPECT_EQ(error.lineIndex, foundation::LineNumber(2));
    EXPECT_EQ(error.columnIndex, foundation::ColumnNumber(5));
    EXPECT_EQ(harness.text().rangeForError(error), (foundation::Range { foundation::Utf16Offset(10), foundation::Utf16Offset(0) }));
    ErrorButton& button = *harness.pane->errorButton();
    EXPECT_TRUE(button.errorState());
    ASSERT_FALSE(titleOf(button).empty());
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(titleOf(button)[0]))) << titleOf(button);
    EXPECT_EQ(titleOf(button), error.message);
    EXPECT_EQ(harness.pane->errorInspectorImageName(), "icon-inspect-orange");

    // The ruler draws the error line's number in the error colour.
    harness.window.display();
    QKCodeLineNumberRulerView& ruler = *harness.pane->codeView()->lineNumberRulerView();
    EXPECT_GT(pixelsOfColor(harness.window, ruler.convertRectToView(ruler.bounds(), nullptr), graphics::colorWithHexColorString("FFC22C")), 0);

    // An edit clears the marker at once; the fix then reports its time.
    harness.pane->replaceAllText(u"a = 1\nx = (1)\n");
    EXPECT_TRUE(harness.text().errors().empty());
    EXPECT_EQ(titleOf(button), "No Errors 0ms");
    ASSERT_TRUE(harness.waitFor([&] { return harness.pane->showErrors(); }));
    app::NRDocumentStateUpdate::success(0.0126).post(&documentTag);
    EXPECT_FALSE(button.errorState());
    EXPECT_EQ(titleOf(button), "No Errors 13ms");
    EXPECT_EQ(harness.pane->errorInspectorImageName(), "icon-console");
}

TEST(EditorPaneErrors, ReportsWaitForTheSettleDelayAfterEachEdit)
{
    PaneHarness harness(0.2);
    harness.pane->setContent(u"a = 1\n");
    // A report that arrives during the delay is held back, then shown when the delay ends.
    app::NRDocumentStateUpdate::syntaxError("unexpected end", 0, 2).post(&documentTag);
    EXPECT_FALSE(harness.pane->showErrors());
    EXPECT_TRUE(harness.text().errors().empty());
    ASSERT_TRUE(harness.waitFor([&] { return harness.pane->showErrors(); }));
    // The compile of the edit may have reported since; post again now that reports show at once.
    app::NRDocumentStateUpdate::syntaxError("unexpected end", 0, 2).post(&documentTag);
    ASSERT_EQ(harness.text().errors().size(), 1u);
    EXPECT_EQ(titleOf(*harness.pane->errorButton()), "Unexpected end");

    app::NRDocumentStateUpdate::success(0.023).post(&documentTag);
    EXPECT_EQ(titleOf(*harness.pane->errorButton()), "No Errors 23ms");
}

TEST(EditorPaneErrors, ANegativeDelayShowsErrorsAtTheNextPass)
{
    PaneHarness harness(-1);
    harness.pane->setContent(u"a = 1\n");
    EXPECT_FALSE(harness.pane->showErrors());
    EXPECT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(harness.pane->showErrors());
}

TEST(EditorPaneErrors, AReportWithoutAPositionShowsItsMessageMarksNoLineAndScrollsNowhere)
{
    PaneHarness harness(-1);
    UString lines;
    for (int i = 0; i < 500; ++i)
        lines += u"a = 1\n";
    harness.pane->setContent(lines);
    ASSERT_TRUE(harness.waitFor([&] { return harness.pane->showErrors(); }));
    appkit::ClipView& clip = *harness.pane->codeView()->scrollView()->contentView();

    app::NRDocumentStateUpdate::syntaxError("compiler gave up", -1, -1).post(&documentTag);
    EXPECT_EQ(titleOf(*harness.pane->errorButton()), "Compiler gave up");
    ASSERT_EQ(harness.text().errors().size(), 1u);
    EXPECT_FALSE(harness.text().errors().front().hasPosition());
    harness.pane->clickedOnErrorDescription();
    EXPECT_FALSE(clip.isAnimatingBoundsOrigin());
    EXPECT_EQ(clip.bounds().origin.y, 0);

    // With a position deep in the file, a click on the button brings the line into view.
    app::NRDocumentStateUpdate::syntaxError("bad", 400, 0).post(&documentTag);
    harness.pane->clickedOnErrorDescription();
    ASSERT_TRUE(harness.waitFor([&] { return !clip.isAnimatingBoundsOrigin(); }));
    const foundation::Range visible = harness.text().visibleLineRange();
    const foundation::Range line = harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(400));
    EXPECT_TRUE(visible.location <= line.location && line.end() <= visible.end());
}

TEST(EditorPaneCopy, RichTextCarriesTheColoursAsDisplayed)
{
    PaneHarness harness;
    harness.pane->setContent(u"if x then s = 'hello'\n");
    harness.pane->copyToPasteBoard();
    const std::optional<std::string> rtf = appkit::Pasteboard::general().rtf();
    ASSERT_TRUE(rtf);
    EXPECT_NE(rtf->find("\\red158\\green229\\blue86"), std::string::npos) << *rtf;  // 9EE556
    EXPECT_NE(rtf->find("\\red255\\green194\\blue44"), std::string::npos) << *rtf;  // FFC22C
    EXPECT_NE(rtf->find("\\red255\\green255\\blue255"), std::string::npos) << *rtf; // plain text is white
    EXPECT_NE(rtf->find("hello"), std::string::npos);
    appkit::Pasteboard::general().clearContents();
}

TEST(EditorPaneSnippets, CountersPerNameAndPlacement)
{
    PaneHarness harness;
    harness.pane->setContent(u"a = 1");
    const Json image { { "imageName", "cat.png" }, { "width", "10" }, { "height", "20" } };
    ASSERT_TRUE(harness.pane->insertSnippetNamed("DropImage", image, false));
    ASSERT_TRUE(harness.pane->insertSnippetNamed("DropImage", image, false));
    const std::string code = foundation::toUtf8(harness.pane->content());
    EXPECT_EQ(code.rfind("a = 1\nimage = new Layer", 0), 0u) << code;
    EXPECT_NE(code.find("\nimage1 = new Layer"), std::string::npos) << code;

    ASSERT_TRUE(harness.pane->insertSnippetNamed("DropModule", Json { { "moduleName", "kit" } }, true));
    EXPECT_EQ(foundation::toUtf8(harness.pane->content()).rfind("module = require \"kit\"\na = 1", 0), 0u);
    harness.text().undo();
    EXPECT_EQ(foundation::toUtf8(harness.pane->content()), code);

    // A missing template inserts nothing; a guard already in the code stops the insertion.
    EXPECT_FALSE(harness.pane->insertSnippetNamed("NoSuchSnippet", Json::object(), true));
    EXPECT_EQ(foundation::toUtf8(harness.pane->content()), code);
    harness.pane->setContent(u"x = Importer.load \"imported/Doc@2x\"\n");
    const Json import { { "appName", "Sketch" }, { "docName", "Doc" }, { "variableName", "doc" }, { "scale", "2" }, { "scaleComment", "" } };
    EXPECT_FALSE(harness.pane->insertSnippetNamed("ImportSuccess", import, "ImportSuccessReplace", true));
}

TEST(EditorPaneSnippets, FileNamesWithQuotesBackslashesAndInterpolationStillCompile)
{
    PaneHarness harness(-1);
    harness.pane->setContent(u"");
    const char* names[] = { "a'b.png", "x#{y}.png", "q\"uote.png", "back\\slash.png", "a&b.png" };
    for (const char* name : names)
        ASSERT_TRUE(harness.pane->insertSnippetNamed("DropImage", Json { { "imageName", name }, { "width", "1" }, { "height", "2" } }, false));
    harness.pane->insertSnippetNamed("DropModule", Json { { "moduleName", "we'ird\"#{mod}" } }, true);
    const Json import { { "appName", "Sketch" }, { "docName", "He said \"hi\" #{x}\nnext" }, { "variableName", "doc" }, { "scale", "2" }, { "scaleComment", "" } };
    ASSERT_TRUE(harness.pane->insertSnippetNamed("ImportSuccess", import, "ImportSuccessReplace", true));
    EXPECT_FALSE(harness.pane->insertSnippetNamed("ImportSuccess", import, "ImportSuccessReplace", true)) << "its guard is in the code now";
    // The pane's compile of the last edit has ended, and it compiled the text as it is now.
    std::shared_ptr<engine::CodeTranspiler> compiler = harness.pane->transpiler();
    ASSERT_TRUE(harness.waitFor([&] { return compiler->isIdle() && !compiler->hasPendingCoffeeScript(); }));
    EXPECT_FALSE(compiler->isStale()) << "the last compile failed:\n" << foundation::toUtf8(harness.pane->content());
    ASSERT_TRUE(compiler->coffeeLines());
    EXPECT_EQ(compiler->coffeeLines()->code(), harness.pane->content());
}

TEST(EditorPanePlugins, SuccessReplacesTheCodeInOneUndoableEditFailuresChangeNothing)
{
    PaneHarness harness;
    PluginAnswers answers;
    setPluginScriptHostFactory([&] { return std::make_unique<ScriptedHost>(answers); });
    answers.answer = "renamed = 1\n";
    harness.pane->setContent(u"layer = 1\n");
    std::optional<bool> outcome;
    auto run = [&] {
        outcome.reset();
        harness.pane->runPlugin("plugin.run = (code) -> code", [&](bool succeeded) { outcome = succeeded; });
        return harness.waitFor([&] { return outcome.has_value(); });
    };
    ASSERT_TRUE(run());
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(harness.pane->content(), u"renamed = 1\n");
    harness.text().undo();
    EXPECT_EQ(harness.pane->content(), u"layer = 1\n");

    // A throwing plug-in and one answering a number change nothing and say why.
    answers.error = "TypeError: boom";
    ASSERT_TRUE(run());
    EXPECT_FALSE(*outcome);
    answers.error.reset();
    answers.answer = 42;
    ASSERT_TRUE(run());
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(harness.pane->content(), u"layer = 1\n");
    ASSERT_EQ(harness.alerts.size(), 2u);
    for (const std::string& alert : harness.alerts)
        EXPECT_EQ(alert.rfind("Plugin error: ", 0), 0u) << alert;

    // An edit made while the plug-in runs is replaced by the result, and undo brings it back.
    answers.answer = "result\n";
    answers.duringRun = [&] { harness.text().insertText(u"typed"); };
    ASSERT_TRUE(run());
    EXPECT_EQ(harness.pane->content(), u"result\n");
    harness.text().undo();
    EXPECT_NE(harness.pane->content().find(u"typed"), UString::npos);
    setPluginScriptHostFactory({});
}

TEST(EditorPanePlugins, AFailureIsLoggedWithItsReason)
{
    PaneHarness harness;
    PluginAnswers answers;
    answers.error = "TypeError: boom";
    setPluginScriptHostFactory([&] { return std::make_unique<ScriptedHost>(answers); });
    testsupport::LogRecorder log("plugin");
    harness.pane->setContent(u"layer = 1\n");
    std::optional<bool> outcome;
    harness.pane->runPlugin("plugin.run = (code) -> throw new TypeError('boom')", [&](bool succeeded) { outcome = succeeded; });
    ASSERT_TRUE(harness.waitFor([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(log.count("Plugin.run error: TypeError: boom"), 1u);
    EXPECT_EQ(harness.pane->content(), u"layer = 1\n");
    setPluginScriptHostFactory({});
}

// Text put in by the program, such as a plug-in's result, never opens completion, not even when
// it changes the length by one character as a typed letter does.
TEST(EditorPanePlugins, ResultsNeverOpenCompletion)
{
    PaneHarness harness;
    PluginAnswers answers;
    setPluginScriptHostFactory([&] { return std::make_unique<ScriptedHost>(answers); });
    harness.pane->setContent(u"layer = 1\n");
    // A long delay keeps a wrongly scheduled completion pending until it is looked at.
    harness.text().setAutoCompleteDelay(60);
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        { "whole text replaced", [&] { harness.pane->replaceAllText(harness.pane->content() + u"2"); } },
        { "plug-in result one longer", [&] {
              answers.answer = foundation::toUtf8(harness.pane->content()) + "3";
              std::optional<bool> outcome;
              harness.pane->runPlugin("plugin.run = (code) -> code + '3'", [&](bool succeeded) { outcome = succeeded; });
              ASSERT_TRUE(harness.waitFor([&] { return outcome.has_value(); }));
              EXPECT_TRUE(*outcome);
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(harness.text().hasPendingAutoComplete());
        const UString before = harness.pane->content();
        c.edit();
        EXPECT_EQ(harness.pane->content().size(), before.size() + 1);
        EXPECT_FALSE(harness.text().hasPendingAutoComplete());
    }
    // A typed letter does schedule it.
    harness.text().insertText(u"x");
    EXPECT_TRUE(harness.text().hasPendingAutoComplete());
    setPluginScriptHostFactory({});
}

TEST(EditorPaneLayers, LayerPanelOpensToTheRememberedPosition)
{
    PaneHarness harness;
    auto* split = new FakeSplit;
    harness.split.reset(split);
    EXPECT_TRUE(harness.pane->isLayerPanelCollapsed());
    harness.pane->toggleLayerPanel();
    EXPECT_EQ(split->position, 800);
    EXPECT_EQ(harness.pane->layerInspectorImageName(), "icon-layers-on");
    EXPECT_FALSE(harness.pane->layerInspectorIsAnimating());
    split->position = 700;
    harness.pane->toggleLayerPanel();
    EXPECT_EQ(split->position, 1000);
    EXPECT_EQ(harness.pane->layerInspectorImageName(), "icon-layers-off");
    harness.pane->toggleLayerPanel();
    EXPECT_EQ(split->position, 700) << "reopens where it was closed";
    // A remembered position within 10 points of the edge is not used.
    harness.pane->toggleLayerPanel();
    EXPECT_EQ(harness.pane->lastLayerPanelSplitPosition(), 700);
    split->length = 705;
    split->position = 705;
    harness.pane->toggleLayerPanel();
    EXPECT_EQ(split->position, 505);
}

TEST(EditorPaneLayers, NextHighlightBlinksWhenTheLayerHasNoCodeAndScrollsToCodeOutOfSight)
{
    struct Highlighter : CodeHighlighter {
        std::vector<foundation::Range> ranges;
        std::vector<foundation::Range> highlightLayer(const std::string&) override { return ranges; }
        void reset() override {}
        void redraw() override {}
    };
    auto highlighter = std::make_shared<Highlighter>();
    setCodeHighlighterFactory([&](NRCodeEditViewController&) { return highlighter; });
    PaneHarness harness;
    setCodeHighlighterFactory({});
    UString lines;
    for (int i = 0; i < 300; ++i)
        lines += u"layer = 1\n";
    harness.pane->setContent(lines);

    harness.pane->scrollToNextHighlight("none");
    EXPECT_EQ(harness.pane->blinkCount(), 1);
    ASSERT_TRUE(harness.pane->blinkLayer());
    EXPECT_TRUE(harness.pane->blinkLayer()->animationForKey("opacity"));

    // Visible code: nothing moves.
    appkit::ClipView& clip = *harness.pane->codeView()->scrollView()->contentView();
    highlighter->ranges = { R(0, 5) };
    harness.pane->scrollToNextHighlight("top");
    EXPECT_FALSE(clip.isAnimatingBoundsOrigin());
    EXPECT_EQ(harness.pane->blinkCount(), 1);
    // Code below: scrolls to it.
    highlighter->ranges = { R(0, 5), harness.text().lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(250)) };
    harness.pane->scrollToNextHighlight("far");
    EXPECT_TRUE(clip.isAnimatingBoundsOrigin());
    ASSERT_TRUE(harness.waitFor([&] { return !clip.isAnimatingBoundsOrigin(); }));
    EXPECT_GT(clip.bounds().origin.y, 0);
}

TEST(EditorPaneSettings, TheSettingsButtonOpensOnePopoverThatEditsTheProject)
{
    PaneHarness harness;
    harness.window.makeKeyAndOrderFront();
    appkit::Button& button = *harness.pane->editorSettingsButton();
    harness.pane->showEditorSettings(button);
    appkit::Popover* first = harness.pane->editorSettingsPopover();
    ASSERT_TRUE(first && first->isShown());
    harness.pane->showEditorSettings(button);
    EXPECT_EQ(harness.pane->editorSettingsPopover(), first) << "a second press keeps the shown pop-over";

    // The controls edit "updateDelay" and save the settings file.
    ASSERT_TRUE(harness.pane->editorSettings()->isRefreshEnabled());
    harness.pane->editorSettings()->setValueForKeyPath("isRefreshEnabled", false);
    EXPECT_EQ(*harness.settings.value(app::UpdateDelay), Json(-1));
    EXPECT_EQ(harness.saves, 1);
    first->close();
}

// The compiler keeps its working memory between compiles only while the pane's window is the key
// window, where the next keystroke lands; in any other window it gives it back soon after each
// compile. The windows' turns as key window follow each other as the designer moves between them.
TEST(EditorPaneCompilerMemory, TheCompilerKeepsItsMemoryOnlyWhileThePanesWindowIsKey)
{
    PaneHarness harness;
    engine::V8Engine& compiler = harness.pane->transpiler()->engine();
    EXPECT_EQ(compiler.idleReleaseDelay(), engine::V8Engine::kUnattendedReleaseDelay) << "a window that was never key";

    harness.window.makeKeyAndOrderFront();
    EXPECT_EQ(compiler.idleReleaseDelay(), engine::V8Engine::kIdleReleaseDelay);

    appkit::Window other(graphics::Rect { 0, 0, 300, 200 }, appkit::WindowStyleTitled);
    other.makeKeyAndOrderFront();
    EXPECT_EQ(compiler.idleReleaseDelay(), engine::V8Engine::kUnattendedReleaseDelay) << "another window became key";

    harness.window.makeKeyAndOrderFront();
    EXPECT_EQ(compiler.idleReleaseDelay(), engine::V8Engine::kIdleReleaseDelay) << "the pane's window is key again";
    other.close();
}
