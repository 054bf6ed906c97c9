#pragma once
// The layer panel beside the editor: the running prototype's layer tree, drawn by a page of the
// application's resources ("VorlenDavuveLayerPanel/build/index.html") in its own web view. Every
// panel message whose method begins with "ui:" goes on to the preview page unchanged; "ui:highlight"
// also dims all code but the layer's, "layersRollOut" undims it, and "layerClick" scrolls the editor
// to the layer's code. The panel's web view is shown only once its page is ready. Beside a preview
// its page paints flat (WebEngine::Painting), on a background of its own. Main thread only.
//
// Beside a preview, the panel's page loads once the preview has shown its own page (or given up
// on it), and at the latest kPreviewWaitLimit after the panel is made: both pages run in the same
// web process, and the panel, which shows only the layers the preview reports, would otherwise
// take that process's time while the preview's page is still loading. The panel's page asks the
// preview for its layers when it is ready ("ui:requestLayers"), so nothing is missed.

#include "platform/webkit/NRWebViewController.h"

#include "platform/appkit/View.h"
#include "platform/foundation/Lifetime.h"

#include <memory>

namespace app { class NRDocument; }

namespace preview {

class NRVorlenViewController;

class NRLayerPanelViewController {
public:
    // How long after its page is ready the web view is added, and how long it takes to fade in.
    static constexpr double kAddDelay = 0.2;
    static constexpr double kFadeDuration = 0.1;
    // How long the panel's page waits at most for the preview's page before it loads.
    static constexpr double kPreviewWaitLimit = 3;

    // Builds the panel in `parentView` (filling it) and loads its page, at once when the document
    // has no preview, otherwise as the preview's page is shown. Without an engine the page runs in
    // the process of the document's preview page, made before the panel, or without a preview in
    // an engine of the host's.
    NRLayerPanelViewController(app::NRDocument& document, appkit::View* parentView, std::unique_ptr<webkit::WebEngine> engine = nullptr);
    ~NRLayerPanelViewController();
    NRLayerPanelViewController(const NRLayerPanelViewController&) = delete;
    NRLayerPanelViewController& operator=(const NRLayerPanelViewController&) = delete;

    webkit::NRWebViewController& webViewController() const { return *m_webViewController; }
    const std::shared_ptr<appkit::View>& view() const { return m_view; }
    app::NRDocument& document() const { return m_document; }
    // Set by the preview when it is given the panel.
    NRVorlenViewController* vorlenViewController = nullptr;
    // The panel page; the bundle's unless set before `setup`.
    static std::optional<std::filesystem::path> panelPagePath();

    void setup();
    // The preview has shown its page, or stopped waiting for it: the panel's page loads now if it
    // has not yet.
    void previewPageShown();
    bool hasLoadedPage() const { return m_pageLoadStarted; }
    void addWebView();
    void handleBridgeMethod(const std::string& method, const foundation::Json& arguments);
    void enableCodeButtons(bool enabled, bool down);

private:
    app::NRDocument& m_document;
    std::shared_ptr<appkit::View> m_view;
    std::unique_ptr<webkit::NRWebViewController> m_webViewController;
    bool m_pageLoadStarted = false;
    foundation::Lifetime m_lifetime;

    void loadPage();
};

} // namespace preview
