#pragma once
// The WebKitGTK 4.1 engine: a WebKitWebView with its own user content manager. The widget lives
// in a GtkOffscreenWindow of the engine's own until a window host shows it over a view's frame,
// and goes back there when the view leaves the window; the page keeps running either way, so a
// view in no window (a plug-in runner, say) evaluates JavaScript with or without a page loaded.
// Needs GTK initialised with a display (`host::gtk::install`).
//
// Every view runs in the application's one web context, set for pages the application makes and
// serves itself: WebKit's document viewer cache model (no memory cache beyond what a page holds,
// no pages kept for going back, no spare web processes kept warm) and web processes that give
// memory back early. Each view gets a web process of its own unless it is made related to
// another (`makeRelatedEngine`), whose process it then shares.

#include "platform/webkit/WebEngine.h"

#include <optional>

typedef struct _GtkWidget GtkWidget;
typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace webkit {

// Makes every `WebView` made from now on run on WebKitGTK. Call after `host::gtk::install`.
void installWebKitGtkEngine();

class WebKitGtkEngine : public WebEngine {
public:
    // With `related`, the page runs in the process of that engine's page.
    explicit WebKitGtkEngine(const WebKitGtkEngine* related = nullptr, Painting painting = Painting::Composited);
    ~WebKitGtkEngine() override;

    void loadURI(const std::string& uri) override;
    void stopLoading() override;
    std::string uri() const override;
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) override;
    void addUserScript(const std::string& source) override;
    void removeAllUserScripts() override;
    void setUserAgent(const std::string& userAgent) override;
    std::string userAgent() const override;
    void setInspectorVisible(bool visible) override;
    bool isInspectorVisible() const override { return m_inspectorVisible; }
    void setDrawsBackground(bool draws) override;
    void* nativeWidget() const override;
    void setHostedInWindow(bool hosted) override;
    void setOffscreenSize(double width, double height) override;
    void terminatePageProcess() override;
    void startPageProcess() override;
    std::unique_ptr<WebEngine> makeRelatedEngine(Painting painting = Painting::Composited) const override;

    WebKitWebView* webView() const { return m_webView; }

private:
    friend struct WebKitGtkSignals;
    void connectSignals();
    // The blank page that started the process has loaded or failed: the load asked for meanwhile starts.
    void endProcessStart();

    WebKitWebView* m_webView = nullptr;
    WebKitUserContentManager* m_contentManager = nullptr;
    GtkWidget* m_offscreenWindow = nullptr;
    // Cancelled when the engine goes, so that no evaluation completes after it.
    GCancellable* m_cancellable = nullptr;
    bool m_inspectorVisible = false;
    // Set by a failure and cleared by the next start: WebKit ends a failed load with a "finished"
    // event that must not read as success.
    bool m_failedSinceStart = false;
    // While a blank page starts the page's process (`startPageProcess`), its events are not the
    // client's; a load asked for meanwhile waits here.
    bool m_startingProcess = false;
    std::optional<std::string> m_uriAfterProcessStart;
};

} // namespace webkit
