#pragma once
// Where the editor, the layer panel and the preview are made for a project window. The libraries
// that build them register their makers at start-up; a pane with no maker is left out, its
// container holds a placeholder, and the document goes without it.

#include "project/DocumentPanes.h"

#include <functional>
#include <memory>

namespace app {

class NRDocument;

class DocumentPaneFactory {
public:
    using EditorMaker = std::function<std::shared_ptr<DocumentEditorPane>(NRDocument&)>;
    using LayerPanelMaker = std::function<std::shared_ptr<DocumentLayerPanelPane>(NRDocument&)>;
    using PreviewMaker = std::function<std::shared_ptr<DocumentPreviewPane>(NRDocument&)>;

    static DocumentPaneFactory& shared();

    void registerEditor(EditorMaker maker) { m_editor = std::move(maker); }
    void registerLayerPanel(LayerPanelMaker maker) { m_layerPanel = std::move(maker); }
    void registerPreview(PreviewMaker maker) { m_preview = std::move(maker); }

    std::shared_ptr<DocumentEditorPane> makeEditor(NRDocument& document) const { return m_editor ? m_editor(document) : nullptr; }
    std::shared_ptr<DocumentLayerPanelPane> makeLayerPanel(NRDocument& document) const
    {
        return m_layerPanel ? m_layerPanel(document) : nullptr;
    }
    std::shared_ptr<DocumentPreviewPane> makePreview(NRDocument& document) const { return m_preview ? m_preview(document) : nullptr; }

private:
    EditorMaker m_editor;
    LayerPanelMaker m_layerPanel;
    PreviewMaker m_preview;
};

} // namespace app
