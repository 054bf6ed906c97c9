#pragma once
// The left pane of a project window: the code view above a status bar (error button, inspector
// and layer-panel buttons, editor settings, copy as rich text). It compiles every edit through its
// own transpiler, shows the preview's state reports after the project's settle delay ("updateDelay",
// 0.3 s when absent, the next run-loop pass when 0 or less), highlights and scrolls to a layer's
// code, toggles the layer panel, zooms, copies the code with its colours, inserts snippets and runs
// plug-ins.
//
// Error display cycle: an edit clears the marker and the message (OK shown) and holds reports
// back; when the delay has passed with no further edit the latest report is shown, and later ones
// as they arrive. An error report becomes one `QKCodeError` (the ruler colours its line) and the
// message, capitalised, in the error button; a report without a position shows its message and
// marks no line.

#include "project/DocumentPanes.h"
#include "project/NRDocumentStateUpdate.h"
#include "project/ProjectSettings.h"
#include "platform/dispatch/ObjectDebounce.h"
#include "editor/ErrorButton.h"
#include "editor/NREditorSettingsViewController.h"
#include "editor/PluginRunQueue.h"
#include "editor/QKAutoCompletion.h"
#include "editor/QKCodeView.h"
#include "editor/SnippetRenderer.h"
#include "engine/CodeLines.h"
#include "engine/CodeTranspiler.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/SplitPositionSource.h"
#include "platform/foundation/NotificationCenter.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace editor {

class NRCodeEditViewController;

// Dims the code outside a chosen layer (filled in by the completion subsystem).
class CodeHighlighter {
public:
    virtual ~CodeHighlighter() = default;
    // The ranges of the layer's code, now highlighted.
    virtual std::vector<foundation::Range> highlightLayer(const std::string& layerKey) = 0;
    virtual void reset() = 0;
    virtual void redraw() = 0;
};

using CodeHighlighterFactory = std::function<std::shared_ptr<CodeHighlighter>(NRCodeEditViewController&)>;
using AutocompleteDelegateFactory = std::function<std::shared_ptr<QKAutoCompleteDelegate>(NRCodeEditViewController&)>;
// Installed once at start-up by the subsystems that provide them; none means no dimming and the
// text view's base completion.
void setCodeHighlighterFactory(CodeHighlighterFactory factory);
void setAutocompleteDelegateFactory(AutocompleteDelegateFactory factory);

// What the pane needs of its document.
struct CodeEditPaneEnvironment {
    // The object of the document's state reports ("NRDocumentStateUpdateNotification").
    const void* document = nullptr;
    // The project's live settings ("updateDelay"), and how to save them to the settings file.
    app::ProjectSettings* settings = nullptr;
    std::function<void()> saveSettings;
    // The divider between the editor and the layer panel; null when there is none.
    std::function<appkit::SplitPositionSource*()> layerPanelSplit;
    // Shows a message to the user on the project window (a plug-in failure).
    std::function<void(const std::string& message, const std::string& details)> showAlert;
    // Toggles the preview's web inspector.
    std::function<void()> toggleInspector;
    // The user defaults the editor's preferences live in.
    foundation::UserDefaults* userDefaults = nullptr;
    // The saved project's folder; none (or no function) for an untitled project.
    std::function<std::optional<std::filesystem::path>()> projectPath;
    // How long a plug-in run may take before it fails and its page is replaced.
    dispatch::Seconds pluginTimeLimit = PluginRunQueue::kDefaultTimeLimit;
};

class NRCodeEditViewController : public app::DocumentEditorPane,
                                 public engine::CodeTranspilerDelegate,
                                 public std::enable_shared_from_this<NRCodeEditViewController> {
public:
    static constexpr double kStatusBarHeight = 24;

    // Makes the pane's views inside `frame` and wires them; `transpiler` is made when none is given.
    static std::shared_ptr<NRCodeEditViewController> make(CodeEditPaneEnvironment environment, graphics::Rect frame,
                                                          std::shared_ptr<engine::CodeTranspiler> transpiler = nullptr);
    ~NRCodeEditViewController() override;

    // The pane's root view (status bar and code area).
    std::shared_ptr<appkit::View> view() const { return m_view; }
    std::shared_ptr<appkit::View> view() override { return m_view; }
    QKCodeView* codeView() const { return m_codeView.get(); }
    QKCodeTextView* textView() const { return m_codeView->textView(); }
    const void* textViewObject() const override { return textView(); }
    engine::CodeLines& lines() { return *m_lines; }
    // The pane's compile pipeline, which it owns and is the delegate of; others reach it through
    // the document (`NRDocument::transpiler`), what the pane makes itself (completion, dimming)
    // through here.
    std::shared_ptr<engine::CodeTranspiler> transpiler() const override { return m_transpiler; }
    // The document's saved project folder; none for an untitled project.
    std::optional<std::filesystem::path> projectPath() const
    {
        return m_environment.projectPath ? m_environment.projectPath() : std::nullopt;
    }
    CodeHighlighter* highlighter() const { return m_highlighter.get(); }
    const std::optional<app::NRDocumentStateUpdate>& currentErrorState() const { return m_currentErrorState; }
    bool showErrors() const { return m_showErrors; }
    const std::optional<std::vector<foundation::Range>>& highlightedRanges() const { return m_highlightedRanges; }
    bool layerInspectorIsAnimating() const override { return m_layerInspectorIsAnimating; }
    ErrorButton* errorButton() const { return m_errorButton.get(); }
    appkit::Button* errorInspectorButton() const { return m_errorInspectorButton.get(); }
    appkit::Button* layerInspectorButton() const { return m_layerInspectorButton.get(); }
    appkit::Button* editorSettingsButton() const { return m_settingsButton.get(); }
    appkit::View* codeContainerView() const { return m_codeContainerView.get(); }
    // Image names the status-bar buttons show now.
    const std::string& errorInspectorImageName() const { return m_errorInspectorImage; }
    const std::string& layerInspectorImageName() const { return m_layerInspectorImage; }

    // DocumentEditorPane.
    foundation::UString content() const override;
    void setContent(const foundation::UString& text) override;
    void replaceAllText(const foundation::UString& text) override;
    void retranspile() override;

    // Layers.
    void highlightLayer(const std::string& layerKey) override;
    void unhighlightLayer() override;
    void scrollToNextHighlight(const std::string& layerKey) override;
    // [above, below] the visible text, each in the order of the highlighted ranges.
    std::pair<std::vector<foundation::Range>, std::vector<foundation::Range>> calculateOutOfSightHighlights();
    void blink();
    int blinkCount() const { return m_blinkCount; }
    appkit::Layer* blinkLayer() const { return m_blinkLayer.get(); }

    // Layer panel.
    bool isLayerPanelCollapsed() const;
    void toggleLayerPanel();
    void updateLayerPanelButton() override;
    double lastLayerPanelSplitPosition() const { return m_lastLayerPanelSplitPosition; }

    // Status-bar actions.
    void toggleInspector();
    void showEditorSettings(appkit::View& sender);
    appkit::Popover* editorSettingsPopover() const { return m_editorSettingsPopover.get(); }
    NREditorSettingsViewController* editorSettings() const { return m_editorSettings.get(); }
    // The code as RTF with its colours and font as displayed, on the general pasteboard.
    void copyToPasteBoard();
    // The RTF `copyToPasteBoard` writes.
    std::string richTextOfCode();
    void clickedOnErrorDescription();

    // Snippets.
    std::optional<std::string> renderSnippetNamed(const std::string& name, const foundation::Json& context);
    // Answers whether anything was inserted.
    bool insertSnippetNamed(const std::string& name, const foundation::Json& context, const std::string& ifNotContains, bool onTop) override;
    bool insertSnippetNamed(const std::string& name, const foundation::Json& context, bool onTop) override
    {
        return insertSnippetNamed(name, context, {}, onTop);
    }

    // Plug-ins: runs `pluginSource` over the code; on success the code becomes the plug-in's result
    // in one undoable edit, on failure (a time-out included) it stays and the alert shows why.
    // Runs go one at a time, each over the code as the run before left it. `finished` (optional)
    // runs once the outcome is applied.
    void runPlugin(const std::string& pluginSource, std::function<void(bool succeeded)> finished);
    void runPlugin(const std::string& pluginSource) override { runPlugin(pluginSource, {}); }

    // CodeTranspilerDelegate: compile results reach the pane only through state reports.

private:
    explicit NRCodeEditViewController(CodeEditPaneEnvironment environment);
    void awake(graphics::Rect frame, std::shared_ptr<engine::CodeTranspiler> transpiler);
    void textDidChange();
    // Keeps the compiler's working memory between compiles while the pane's window is the key
    // window, where the next keystroke lands; any other window's compiler gives it back soon after
    // each compile (V8Engine::kUnattendedReleaseDelay).
    void updateCompilerReleaseDelay();
    void handleStateUpdate(const foundation::Notification& notification);
    void startShowingErrors();
    void stopShowingErrors();
    void updateEditorErrors();
    void clearErrors();
    void showErrorInspectorImage(const std::string& name);
    // The project's "updateDelay" (`ProjectSettings::updateDelay`); its default without settings.
    double updateDelay() const;
    void layoutStatusBar();

    CodeEditPaneEnvironment m_environment;
    std::shared_ptr<appkit::View> m_view;
    std::shared_ptr<appkit::View> m_toolbarView;
    std::shared_ptr<appkit::View> m_codeContainerView;
    std::shared_ptr<QKCodeView> m_codeView;
    // The text view's live line model (its line numbers' own), not a second one following the
    // same storage: every edit is taken over once.
    engine::CodeLines* m_lines = nullptr;
    std::shared_ptr<engine::CodeTranspiler> m_transpiler;
    // Whether the compiler was last told to keep its memory for a key window; none before the first.
    std::optional<bool> m_compilerKeepsMemory;
    std::shared_ptr<CodeHighlighter> m_highlighter;
    std::shared_ptr<ErrorButton> m_errorButton;
    std::shared_ptr<appkit::Button> m_errorInspectorButton;
    std::shared_ptr<appkit::Button> m_layerInspectorButton;
    std::shared_ptr<appkit::Button> m_settingsButton;
    std::shared_ptr<appkit::Button> m_copyButton;
    std::string m_errorInspectorImage;
    std::string m_layerInspectorImage;

    std::optional<app::NRDocumentStateUpdate> m_currentErrorState;
    bool m_showErrors = true;
    dispatch::Debouncer m_debouncer;
    std::optional<std::vector<foundation::Range>> m_highlightedRanges;
    std::shared_ptr<appkit::Layer> m_blinkLayer;
    int m_blinkCount = 0;
    bool m_layerInspectorIsAnimating = false;
    double m_lastLayerPanelSplitPosition = 0;
    std::unique_ptr<appkit::Popover> m_editorSettingsPopover;
    std::unique_ptr<NREditorSettingsViewController> m_editorSettings;

    SnippetRenderer m_snippets;
    std::unique_ptr<PluginRunQueue> m_pluginRuns;
    std::vector<foundation::ScopedObserver> m_observers;
};

// A pane for a document inside `parent` (filling it, resizing with it).
std::shared_ptr<NRCodeEditViewController> makeCodeEditPane(CodeEditPaneEnvironment environment, appkit::View& parent);

} // namespace editor
