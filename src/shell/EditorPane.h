#pragma once
// The project window's code editor as the pane factory makes it: the editor library's pane over the
// document's settings, alerts, preview inspector and the window's editor/layer-panel divider,
// seen by the window, the document, the preview and the layer panel through the editor-pane
// interface.

#include "app/DocumentPaneFactory.h"
#include "editor/NRCodeEditViewController.h"

#include <memory>

namespace app {
class NRSplitView;
}

namespace shell {

class EditorPane final : public app::DocumentEditorPane {
public:
    // `split` answers the divider between the editor and the layer panel (none while the window
    // is being built).
    EditorPane(app::NRDocument& document, std::function<app::NRSplitView*()> split);

    const std::shared_ptr<editor::NRCodeEditViewController>& controller() const { return m_controller; }

    foundation::UString content() const override { return m_controller->content(); }
    void setContent(const foundation::UString& text) override { m_controller->setContent(text); }
    void replaceAllText(const foundation::UString& text) override { m_controller->replaceAllText(text); }
    std::shared_ptr<engine::CodeTranspiler> transpiler() const override { return m_controller->transpiler(); }
    void retranspile() override { m_controller->retranspile(); }
    const void* textViewObject() const override { return m_controller->textView(); }
    bool insertSnippetNamed(const std::string& name, const foundation::Json& context, bool onTop) override
    {
        return m_controller->insertSnippetNamed(name, context, onTop);
    }
    bool insertSnippetNamed(const std::string& name, const foundation::Json& context, const std::string& ifNotContains, bool onTop) override
    {
        return m_controller->insertSnippetNamed(name, context, ifNotContains, onTop);
    }
    void setSelectedRange(foundation::Range range) override;
    void highlightLayer(const std::string& hash) override { m_controller->highlightLayer(hash); }
    void unhighlightLayer() override { m_controller->unhighlightLayer(); }
    void scrollToNextHighlight(const std::string& hash) override { m_controller->scrollToNextHighlight(hash); }
    std::shared_ptr<appkit::View> view() override { return m_controller->view(); }
    void runPlugin(const std::string& source) override { m_controller->runPlugin(source); }
    void updateLayerPanelButton() override { m_controller->updateLayerPanelButton(); }
    bool layerInspectorIsAnimating() const override { return m_controller->layerInspectorIsAnimating(); }

private:
    class Divider;

    std::shared_ptr<Divider> m_divider;
    std::shared_ptr<editor::NRCodeEditViewController> m_controller;
};

// Registers the editor in `factory`; its divider is the one of the document's project window
// (found through the application's document controller).
void registerEditorPane(app::DocumentPaneFactory& factory);

} // namespace shell
