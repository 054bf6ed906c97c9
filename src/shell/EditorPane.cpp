/*
 * Builds the code editor for a document and connects it to its surroundings through an environment
 * of callbacks. Window parts are looked up when a callback runs, not when the pane is made, so a
 * pane can exist before its window is listed. The divider adapter lets the editor move the
 * window's split without knowing the view.
 */
#include "shell/EditorPane.h"

#include "app/document/NRDocument.h"
#include "app/NRDocumentController.h"
#include "app/NRSplitView.h"
#include "editor/QKCodeTextView.h"

#include "platform/appkit/SplitPositionSource.h"

namespace shell {

// The window's editor/layer-panel split as the editor moves it.
class EditorPane::Divider final : public appkit::SplitPositionSource {
public:
    explicit Divider(std::function<app::NRSplitView*()> split) : m_split(std::move(split)) {}
    // Null both when no lookup was given and when the lookup finds no view.
    app::NRSplitView* split() const { return m_split ? m_split() : nullptr; }

    // The position and length calls use the view unchecked, so they may be made only while split()
    // answers one. The layerPanelSplit callback ensures this at the moment it hands the divider
    // out.
    double splitPosition() const override { return split()->splitPosition(); }
    double splitLength() const override { return split()->bounds().width(); }
    // Leaves room for the divider itself: a width of 1000 and a thickness of 1 give 999.
    double maximumSplitPosition() const override { return split()->bounds().width() - app::NRSplitView::dividerThickness(); }
    void setSplitPosition(double position, bool animate, std::function<void()> completion) override
    {
        app::NRSplitView* view = split();
        if (animate) {
            // The view takes over the completion here; the return keeps it from also being run by
            // the immediate path below.
            view->animateSplitPosition(position, std::move(completion));
            return;
        }
        view->setSplitPosition(position);
        if (completion)
            completion();
    }

private:
    std::function<app::NRSplitView*()> m_split;
};

EditorPane::EditorPane(app::NRDocument& document, std::function<app::NRSplitView*()> split)
    : m_divider(std::make_shared<Divider>(std::move(split)))
{
    editor::CodeEditPaneEnvironment environment;
    // The document is held by address here and by reference in the callbacks, so it must outlive
    // the controller's use of them.
    environment.document = &document;
    environment.settings = &document.config();
    environment.saveSettings = [&document] { document.saveConfig(); };
    // Captures its own share of the divider instead of this pane, so the callback does not depend
    // on the pane's lifetime.
    environment.layerPanelSplit = [divider = m_divider]() -> appkit::SplitPositionSource* {
        return divider->split() ? divider.get() : nullptr;
    };
    environment.showAlert = [&document](const std::string& message, const std::string& details) {
        // With no window to show it in, the alert is dropped.
        if (!document.window)
            return;
        app::AlertContent alert;
        alert.message = message;
        alert.informativeText = details;
        document.window->runAlert(alert);
    };
    environment.projectPath = [&document] { return document.savedProjectFolder(); };
    environment.toggleInspector = [&document] {
        if (document.vorlenViewController)
            document.vorlenViewController->toggleInspector();
    };
    m_controller = editor::NRCodeEditViewController::make(std::move(environment), graphics::Rect { 0, 0, 480, 600 });
}

void EditorPane::setSelectedRange(foundation::Range range)
{
    if (editor::QKCodeTextView* text = m_controller->textView())
        text->setSelectedRange(range);
}

void registerEditorPane(app::DocumentPaneFactory& factory)
{
    factory.registerEditor([](app::NRDocument& document) {
        return std::make_shared<EditorPane>(document, [&document]() -> app::NRSplitView* {
            auto* controller = app::NRDocumentController::shared();
            if (!controller)
                return nullptr;
            // The window is found by the document's address, since the factory is given only the
            // document. Null is the answer until the controller lists that window.
            for (const auto& window : controller->documents())
                if (&window->document() == &document)
                    return &window->codeEditSplitView();
            return nullptr;
        });
    });
}

} // namespace shell
