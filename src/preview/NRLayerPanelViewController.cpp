#include "preview/NRLayerPanelViewController.h"

#include "preview/NRFullScreenView.h"
#include "preview/NRVorlenViewController.h"

#include "app/document/NRDocument.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"

namespace preview {

using foundation::Json;

namespace {

// The layer hash of a panel message: its "data" → "hash", or empty when it has none.
std::string hashOf(const Json& arguments)
{
    const Json* data = foundation::member(arguments, "data");
    const Json* hash = data ? foundation::member(*data, "hash") : nullptr;
    return hash && hash->is_string() ? hash->get<std::string>() : "";
}

// An engine whose page runs in the process of the document's preview page, when the document
// has a preview by now; none otherwise (the web view then gets one of the host's). The panel is a
// list that changes only when the program runs again or the pointer moves over it: composited, its
// page would keep a compositing thread with its own heap and tiles in the preview's process, some
// 9 MiB for every project window. It paints flat, on a background of its own.
std::unique_ptr<webkit::WebEngine> engineBesidePreview(const app::NRDocument& document)
{
    auto* preview = dynamic_cast<NRVorlenViewController*>(document.vorlenViewController.get());
    return preview ? preview->webViewController().webView()->engine().makeRelatedEngine(webkit::WebEngine::Painting::Flat) : nullptr;
}

} // namespace

NRLayerPanelViewController::NRLayerPanelViewController(app::NRDocument& document, appkit::View* parentView, std::unique_ptr<webkit::WebEngine> engine)
    : m_document(document)
    , m_view(std::make_shared<appkit::View>(parentView ? parentView->bounds() : graphics::Rect {}))
    , m_webViewController(std::make_unique<webkit::NRWebViewController>(engine ? std::move(engine) : engineBesidePreview(document)))
{
    m_view->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    if (parentView)
        parentView->addSubview(m_view);
    setup();
}

NRLayerPanelViewController::~NRLayerPanelViewController()
{
    m_webViewController->cleanup();
    m_view->removeFromSuperview();
}

std::optional<std::filesystem::path> NRLayerPanelViewController::panelPagePath()
{
    return foundation::Bundle::main().pathForResource("index", "html", "VorlenDavuveLayerPanel/build");
}

void NRLayerPanelViewController::setup()
{
    m_view->setWantsLayer(true);
    m_view->layer()->backgroundColor = graphics::Color::fromBytes(0x15, 0x15, 0x17);
    foundation::LifetimeHandle alive = m_lifetime.handle();
    if (m_document.vorlenViewController) {
        dispatch::after(dispatch::Seconds(kPreviewWaitLimit), [this, alive] {
            if (!alive.expired())
                loadPage();
        });
    } else {
        loadPage();
    }
    m_webViewController->bridgeHandler = [this, alive](const std::string& method, const Json& arguments) {
        if (!alive.expired())
            handleBridgeMethod(method, arguments);
    };
    m_webViewController->documentReadyHandler = [this, alive](const Json&) {
        dispatch::after(dispatch::Seconds(kAddDelay), [this, alive] {
            if (!alive.expired())
                addWebView();
        });
    };
}

void NRLayerPanelViewController::previewPageShown() { loadPage(); }

void NRLayerPanelViewController::loadPage()
{
    if (m_pageLoadStarted)
        return;
    m_pageLoadStarted = true;
    if (std::optional<std::filesystem::path> page = panelPagePath())
        m_webViewController->loadFile(*page);
}

void NRLayerPanelViewController::addWebView()
{
    const std::shared_ptr<webkit::WebView>& webView = m_webViewController->webView();
    if (webView->superview() == m_view.get())
        return;
    webView->setDrawsBackground(false);
    webView->setAlphaValue(0);
    webView->setFrame(m_view->bounds());
    webView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    m_view->addSubview(webView);
    NRFullScreenView::fadeIn(webView, kFadeDuration);
}

void NRLayerPanelViewController::handleBridgeMethod(const std::string& method, const Json& arguments)
{
    if (method.starts_with("ui:") && vorlenViewController)
        vorlenViewController->webViewController().sendBridgeMethod(method, arguments);
    app::DocumentEditorPane* editor = m_document.codeEditViewController.get();
    if (!editor)
        return;
    if (method == "ui:highlight")
        editor->highlightLayer(hashOf(arguments));
    if (method == "layersRollOut")
        editor->unhighlightLayer();
    if (method == "layerClick")
        editor->scrollToNextHighlight(hashOf(arguments));
}

void NRLayerPanelViewController::enableCodeButtons(bool enabled, bool down)
{
    m_webViewController->sendBridgeMethod("enableCodeButtons", Json::array({ enabled, down }));
}

} // namespace preview
