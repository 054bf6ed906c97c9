// The code editor as the application's pane factory makes it: first of the three panes, in the
// editor container, its compile pipeline the one the preview runs and its text view the object of
// the pasted-file and link notifications; its layer-panel button moves the window's divider; what is typed
// into it is what the save writes.

#include "shell/Autocompletion.h"
#include "shell/EditorPane.h"
#include "shell/LayerDimming.h"

#include "inference/ModelFactory.h"
#include "shell/PreviewPanes.h"

#include "app/NRApplication.h"
#include "app/NRDocumentController.h"

#include "preview/PreviewControllerSupport.h"

#include "editor/QKCodeTextView.h"
#include "platform/appkit/FilePanel.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

using namespace previewtest;

struct ApplicationFixture {
    ScratchFolder scratch;
    foundation::UserDefaults defaults { scratch / "defaults.json" };
    app::DocumentPaneFactory panes;
    std::unique_ptr<app::NRApplication> application;

    ApplicationFixture()
    {
        app::ApplicationServices services;
        services.defaults = &defaults;
        services.server = nullptr;
        application = std::make_unique<app::NRApplication>(std::move(services));
        application->documentController().environment().server = std::make_shared<FakeServer>();
        application->documentController().environment().panes = &panes;
        shell::registerEditorPane(panes);
        shell::registerPreviewPanes(panes);
    }
    ~ApplicationFixture()
    {
        auto open = application->documentController().documents();
        for (const auto& window : open)
            window->window().closeNow();
        testsupport::drainMainQueue();
    }
};

// While it lives, every save panel chooses `folder` at once, as a user would.
struct SavePanelChoosing {
    explicit SavePanelChoosing(std::filesystem::path folder)
    {
        appkit::setFilePanelPresenter([folder](appkit::Window*, const appkit::FilePanelOptions&, appkit::FilePanelHooks, appkit::FilePanelCompletion done) {
            dispatch::mainQueue().async([done, folder] { done(folder); });
            return std::shared_ptr<appkit::FilePanelSession>();
        });
    }
    ~SavePanelChoosing() { appkit::setFilePanelPresenter(nullptr); }
};

TEST(EditorPane, TheEditorComesFirstAndTheOtherPanesWorkOnItsPipelineAndTextView)
{
    ApplicationFixture fixture;
    auto window = fixture.application->documentController().newDocument();
    ASSERT_TRUE(window);
    auto editor = std::dynamic_pointer_cast<shell::EditorPane>(window->codeEditViewController());
    auto preview = std::dynamic_pointer_cast<shell::PreviewPane>(window->vorlenViewController());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(preview);
    EXPECT_EQ(window->document().codeEditViewController, editor);

    ASSERT_EQ(window->codeEditLeftView().subviews().size(), 1u);
    EXPECT_EQ(window->codeEditLeftView().subviews()[0], editor->controller()->view());
    EXPECT_EQ(editor->controller()->view()->frame(), window->codeEditLeftView().bounds());

    // The template's program is in the editor, compiled by the pipeline the preview runs.
    EXPECT_FALSE(editor->content().empty());
    ASSERT_TRUE(editor->transpiler());
    EXPECT_EQ(window->document().transpiler(), editor->transpiler());
    EXPECT_EQ(preview->transpiler(), editor->transpiler());
    EXPECT_EQ(editor->textViewObject(), static_cast<const void*>(editor->controller()->textView()));

    // A guarded snippet goes in once.
    const foundation::Json context { { "docName", "Home" }, { "scale", "2" }, { "scaleComment", "" }, { "appName", "Sketch" } };
    EXPECT_TRUE(editor->insertSnippetNamed("ImportSuccess", context, "ImportSuccessReplace", true));
    const foundation::UString once = editor->content();
    EXPECT_FALSE(editor->insertSnippetNamed("ImportSuccess", context, "ImportSuccessReplace", true));
    EXPECT_EQ(editor->content(), once);
}

TEST(EditorPane, ACompileErrorReachesTheMarkerThroughThePreviewsReportOnItsLineCountedFromOne)
{
    ApplicationFixture fixture;
    auto window = fixture.application->documentController().newDocument();
    ASSERT_TRUE(window);
    auto editor = std::dynamic_pointer_cast<shell::EditorPane>(window->codeEditViewController());
    ASSERT_TRUE(editor);
    window->document().config().setValue(app::UpdateDelay, 0.001);
    ReportRecorder reports(&window->document());

    // The compiler counts the unclosed bracket's line from 0 (line 1); the ruler counts from 1.
    editor->controller()->replaceAllText(u"a = 1\nx = (\n");
    editor::QKCodeTextView& text = *editor->controller()->textView();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !text.errors().empty(); }, 60s));
    ASSERT_FALSE(reports.reports.empty());
    const app::NRDocumentStateUpdate& report = reports.reports.back();
    EXPECT_EQ(report.type, app::kStateTypeSyntax);
    EXPECT_EQ(report.lineIndex, foundation::LineNumber(2));
    const editor::QKCodeError& marker = text.errors().front();
    EXPECT_EQ(marker.lineIndex, foundation::LineNumber(2));
    EXPECT_EQ(marker.columnIndex, report.columnIndex);
    EXPECT_EQ(text.rangeForError(marker).location, foundation::Utf16Offset(6) + report.columnIndex.toIndex()) << "on the second line";
    EXPECT_EQ(editor->controller()->errorButton()->title(), marker.message);

    // The fix's edit takes the marker away at once.
    editor->controller()->replaceAllText(u"a = 1\nx = (1)\n");
    EXPECT_TRUE(text.errors().empty());
}

TEST(EditorPane, PointingAtALayerDimsTheCodeOutsideIt)
{
    // As the application does: compiles build syntax trees, and panes get the dimming highlighter.
    inference::installModelFactory();
    shell::installLayerDimming();
    ApplicationFixture fixture;
    auto window = fixture.application->documentController().newDocument();
    ASSERT_TRUE(window);
    auto editor = std::dynamic_pointer_cast<shell::EditorPane>(window->codeEditViewController());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->controller()->highlighter()) << "the pane has the completion library's highlighter";

    editor->setContent(foundation::fromUtf8("a = new Layer\nb = new Layer\nb.x = 10\na.y = 20\n"));
    // "b" is made by the call at line 1, column 4: once that program is compiled, its layer's code is
    // lines 1 and 2.
    std::vector<foundation::Range> ranges;
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] {
        ranges = editor->controller()->highlighter()->highlightLayer("#1:4");
        return !ranges.empty();
    }, dispatch::Seconds(60)));
    const foundation::UString text = editor->content();
    std::string highlighted;
    for (const auto& range : ranges)
        highlighted += foundation::toUtf8(text.substr(size_t(range.location.value), size_t(range.length.value))) + "|";
    EXPECT_NE(highlighted.find("b = new Layer"), std::string::npos) << highlighted;
    EXPECT_NE(highlighted.find("b.x = 10"), std::string::npos) << highlighted;
    EXPECT_EQ(highlighted.find("a.y"), std::string::npos) << highlighted;
    editor->controller()->highlighter()->reset();
    editor::setCodeHighlighterFactory(nullptr);
}

TEST(EditorPane, TheLayerPanelButtonCollapsesAndRestoresTheWindowsDivider)
{
    ApplicationFixture fixture;
    auto window = fixture.application->documentController().newDocument();
    auto editor = std::dynamic_pointer_cast<shell::EditorPane>(window->codeEditViewController());
    ASSERT_TRUE(editor);
    app::NRSplitView& split = window->codeEditSplitView();
    const double open = split.splitPosition();
    ASSERT_LT(open, split.bounds().width());

    editor->controller()->toggleLayerPanel();
    EXPECT_TRUE(editor->layerInspectorIsAnimating());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !editor->layerInspectorIsAnimating(); }, 60s));
    EXPECT_DOUBLE_EQ(split.splitPosition(), split.bounds().width());
    EXPECT_TRUE(editor->controller()->isLayerPanelCollapsed());

    editor->controller()->toggleLayerPanel();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !editor->layerInspectorIsAnimating(); }, 60s));
    EXPECT_DOUBLE_EQ(split.splitPosition(), open);
}

TEST(EditorPane, TheSavedProgramIsTheTypedBufferByteForByte)
{
    ApplicationFixture fixture;
    // The save panel chooses a project folder in the scratch folder, as a user would.
    const std::filesystem::path chosen = fixture.scratch / "Typed";
    SavePanelChoosing savePanel(chosen);
    auto window = fixture.application->documentController().newDocument();
    ASSERT_TRUE(window);
    auto editor = std::dynamic_pointer_cast<shell::EditorPane>(window->codeEditViewController());
    ASSERT_TRUE(editor);
    editor::QKCodeTextView* view = editor->controller()->textView();
    ASSERT_TRUE(view);

    // A session at the end of the template's program: a bracket taken back, nested lines, a
    // string holding a hash before a comment, and characters outside ASCII (one of them two
    // UTF-16 units).
    view->setSelectedRange(foundation::Range { foundation::Utf16Offset(int64_t(view->string().size())), foundation::Utf16Offset(0) });
    view->insertNewline();
    view->insertText(u"foo = (");
    view->deleteBackward();
    view->insertText(u"{");
    view->insertNewline();
    view->insertText(u"}");
    view->insertNewline();
    view->insertText(u"bar ->");
    view->insertNewline();
    view->insertText(u"x = 'a#b' # c");
    view->insertNewline();
    view->insertText(u"name = 'caf\u00e9 \U0001F642'");
    const std::string typed = foundation::toUtf8(view->string());
    ASSERT_NE(typed.find("x = 'a#b' # c"), std::string::npos) << typed;
    ASSERT_NE(typed.find("caf\u00e9 \U0001F642"), std::string::npos) << typed;

    window->document().saveDocument();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return window->document().isSaved(); }, 60s));
    const std::filesystem::path program = *window->document().savedProjectFolder() / "app.coffee";
    std::ifstream file(program, std::ios::binary);
    ASSERT_TRUE(file) << program;
    const std::string saved { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    EXPECT_EQ(saved, typed);
    EXPECT_EQ(foundation::toUtf8(editor->content()), typed);
}

// Whether the completion at the end of the editor's text offers `word` of category `type`, asked
// as the pop-up asks, once the pane's compile and the engine's folder scan have come in.
static bool offersAtTheEnd(shell::EditorPane& editor, const std::string& program, const std::string& word, const std::string& type)
{
    editor.setContent(foundation::fromUtf8(program));
    editor::QKCodeTextView& text = *editor.controller()->textView();
    text.setSelectedRange({ foundation::Utf16Offset(int64_t(text.string().size())), foundation::Utf16Offset(0) });
    return dispatch::runMainLoopUntil([&] {
        foundation::Range range = text.rangeForUserCompletion();
        if (range.isNotFound())
            return false;
        for (const auto& item : text.completionSetForPartialWordRange(range, nullptr).completions) {
            if (item.word == word && item.type == type)
                return true;
        }
        return false;
    }, 20s);
}

TEST(EditorPane, ThePaneKnowsTheFolderOfAnOpenedProjectAndNoneForAnUntitledOne)
{
    // As the application does: compiles build syntax trees, and panes get the completion engine.
    inference::installModelFactory();
    shell::installAutocompletion();
    struct FactoryReset {
        ~FactoryReset() { editor::setAutocompleteDelegateFactory(nullptr); }
    } factoryReset;
    ApplicationFixture fixture;
    auto untitled = fixture.application->documentController().newDocument();
    ASSERT_TRUE(untitled);
    auto untitledEditor = std::dynamic_pointer_cast<shell::EditorPane>(untitled->codeEditViewController());
    ASSERT_TRUE(untitledEditor);
    EXPECT_EQ(untitledEditor->controller()->projectPath(), std::nullopt);

    const std::filesystem::path project = fixture.scratch / "Opened.vorlen";
    app::NRDocument maker;
    ASSERT_TRUE(maker.createProjectAtPath(project, std::string("layer = new Layer\n")));
    std::filesystem::create_directories(project / "modules");
    std::ofstream(project / "modules" / "myModule.coffee") << "exports.a = 1\n";
    auto opened = fixture.application->documentController().openDocumentWithContentsOfURL(project, true);
    ASSERT_TRUE(opened);
    auto openedEditor = std::dynamic_pointer_cast<shell::EditorPane>(opened->codeEditViewController());
    ASSERT_TRUE(openedEditor);
    ASSERT_TRUE(openedEditor->controller()->projectPath());
    EXPECT_EQ(std::filesystem::weakly_canonical(*openedEditor->controller()->projectPath()), std::filesystem::weakly_canonical(project));

    // The completion engine was given that folder: the project's module is offered.
    EXPECT_TRUE(offersAtTheEnd(*openedEditor, "x = 1\ny = myMo", "myModule", "module"));
}

TEST(EditorPane, SavingAnUntitledProjectGivesItsCompletionTheNewFolder)
{
    inference::installModelFactory();
    shell::installAutocompletion();
    struct FactoryReset {
        ~FactoryReset() { editor::setAutocompleteDelegateFactory(nullptr); }
    } factoryReset;
    ApplicationFixture fixture;
    const std::filesystem::path chosen = fixture.scratch / "Saved";
    SavePanelChoosing savePanel(chosen);
    auto window = fixture.application->documentController().newDocument();
    ASSERT_TRUE(window);
    auto editor = std::dynamic_pointer_cast<shell::EditorPane>(window->codeEditViewController());
    ASSERT_TRUE(editor);
    // Untitled: typed members are offered all the same.
    EXPECT_TRUE(offersAtTheEnd(*editor, "layer = new Layer\nlayer.op", "opacity", "number"));

    window->document().saveDocument();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return window->document().isSaved(); }, 60s));
    const std::filesystem::path folder = *window->document().savedProjectFolder();
    std::filesystem::create_directories(folder / "modules");
    std::ofstream(folder / "modules" / "savedModule.coffee") << "exports.a = 1\n";
    EXPECT_TRUE(offersAtTheEnd(*editor, "x = 1\ny = savedMo", "savedModule", "module"));
}

} // namespace

// The editor settings the user changes are written to the project's settings file at once, so a
// project opened again starts with them.
TEST(EditorPane, TurningRefreshOffIsInTheProjectsSettingsFileAtOnce)
{
    ApplicationFixture fixture;
    const std::filesystem::path project = fixture.scratch / "Settings.vorlen";
    app::NRDocument maker;
    ASSERT_TRUE(maker.createProjectAtPath(project, std::string("a = 1\n")));
    auto opened = fixture.application->documentController().openDocumentWithContentsOfURL(project, true);
    ASSERT_TRUE(opened);
    auto pane = std::dynamic_pointer_cast<shell::EditorPane>(opened->codeEditViewController());
    ASSERT_TRUE(pane);
    editor::NRCodeEditViewController& controller = *pane->controller();
    controller.showEditorSettings(*controller.editorSettingsButton());
    ASSERT_TRUE(controller.editorSettings());
    controller.editorSettings()->setValueForKeyPath("isRefreshEnabled", false);

    std::ifstream file(project / "vorlen" / "config.json");
    ASSERT_TRUE(file);
    const foundation::Json stored = foundation::Json::parse(std::string(std::istreambuf_iterator<char>(file), {}), nullptr, false);
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    EXPECT_EQ(stored.value(app::UpdateDelay, foundation::Json()), foundation::Json(-1)) << stored.dump();
}

// A plug-in that cannot run is reported in an alert on the project's own window, with the reason
// as its details, and leaves the code as it is.
TEST(EditorPane, APluginFailureIsAnAlertOnTheProjectWindow)
{
    editor::setPluginScriptHostFactory({}); // no script page: every plug-in run fails
    app::NRDocument document;
    auto window = std::make_shared<FakeWindow>();
    document.window = window;
    shell::EditorPane pane(document, {});
    pane.controller()->setContent(u"layer = 1\n");
    std::optional<bool> outcome;
    pane.controller()->runPlugin("plugin.run = (code) -> code", [&](bool succeeded) { outcome = succeeded; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return outcome.has_value(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(*outcome);
    ASSERT_EQ(window->alerts.size(), 1u);
    EXPECT_EQ(window->alerts[0].message.rfind("Plugin error: ", 0), 0u) << window->alerts[0].message;
    EXPECT_FALSE(window->alerts[0].informativeText.empty());
    EXPECT_EQ(pane.controller()->content(), u"layer = 1\n");
}
