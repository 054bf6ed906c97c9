#pragma once
// The one wrapper around a web view that every page of the application goes through: the live
// preview, the layer panel, the documentation window and the plug-in runner. It loads pages,
// evaluates JavaScript and CoffeeScript in them, and carries a small message bridge: the page calls
// `window._bridge(method, args)` and the handlers here hear it; native code calls a page function
// with `sendBridgeMethod`, which evaluates `window._receive(method, args)`. It also holds the JSON
// conversions every caller uses to put native values into script text and read results back.
//
// Only the WebKitGTK engine exists here (or the fake one in tests), so `isWebKit2` is always true.
// Everything runs on the main thread; handlers are called on it.

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/webkit/WebView.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace webkit {

class NRWebViewController {
public:
    // Injected at document start into the top frame of every page: defines `window._bridge`,
    // reports "DOMContentLoaded" and uncaught errors through it.
    static constexpr const char* kBridgeUserScript =
        "window._webkit = {}; window._webkit.webViewBridge_ = function(data) {webkit.messageHandlers._webkit.postMessage(data)};"
        "window._bridge = function(method, args) {window._webkit.webViewBridge_(JSON.stringify({method:method, arguments:args}))};"
        "document.addEventListener('DOMContentLoaded', function() {window._bridge('DOMContentLoaded')});"
        "window.addEventListener('error', function(event) {window._bridge('error', event)});";

    using InfoHandler = std::function<void(const foundation::Json& info)>;
    using BridgeHandler = std::function<void(const std::string& method, const foundation::Json& arguments)>;
    // The value of an evaluation (null for undefined), or the message of the error it raised.
    using EvaluationCompletion = std::function<void(const foundation::Json& result, const std::optional<std::string>& error)>;

    // Without an engine the view gets the host's (WebKitGTK in the application).
    explicit NRWebViewController(std::unique_ptr<webkit::WebEngine> engine = nullptr);
    ~NRWebViewController();
    NRWebViewController(const NRWebViewController&) = delete;
    NRWebViewController& operator=(const NRWebViewController&) = delete;

    bool isWebKit2() const { return true; }
    // A page finished loading; stays set for the wrapper's life.
    bool isLoadingReady() const { return m_isLoadingReady; }
    // A page reported "DOMContentLoaded" since the last `resetReadiness` (the preview clears it for
    // each new page it loads, so that nothing runs in a page that is not there yet).
    bool isDocumentReady() const { return m_isDocumentReady; }
    void resetReadiness() { m_isDocumentReady = false; m_isLoadingReady = false; }
    bool openLinksInSystemBrowser = true;

    InfoHandler loadingReadyHandler;
    InfoHandler documentReadyHandler;
    std::function<void(const foundation::Json& error)> errorHandler;
    // Every page-to-native message; `arguments` is null when the page passed none.
    BridgeHandler bridgeHandler;
    // Kept for callers that set it; the engine offers no per-request cache hook, so it is never asked.
    std::function<bool(const std::string& url)> shouldUseCacheHandler;
    // Opens an address in the desktop's default browser (the link policy's choice).
    std::function<void(const std::string& url)> openURLInSystemBrowser;

    // Must be called before the owner lets the wrapper go: the page stops reaching native code.
    void cleanup();

    const std::shared_ptr<webkit::WebView>& webView() const { return m_webView; }

    void setUserAgent(const std::string& userAgent);
    // Loads the address; a load that gets no data within 10 s fails.
    void loadURL(const std::string& url);
    // Loads a local file by its file:// address; pages next to it are readable.
    void loadFile(const std::filesystem::path& path);
    void showInspector(bool ignored = true);

    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion = {});
    // Compiles and runs CoffeeScript in the page with the page's compiler, loading the bundled
    // compiler into the page first when it has none.
    void evaluateCoffeeScript(const std::string& source, EvaluationCompletion completion = {});
    // Compiles only: the result is the JavaScript text.
    void compileCoffeeScript(const std::string& source, EvaluationCompletion completion = {});

    // Evaluates "window._receive(method, arguments)" in the page, without waiting for it.
    void sendBridgeMethod(const std::string& method, const foundation::Json& arguments = nullptr);

    // A page-to-native message: the JSON text {"method": ..., "arguments": ...}.
    void webViewBridge(const std::string& json);

    // Whether a navigation may go on in the view (links to other hosts open in the browser).
    bool decidePolicyForNavigationAction(const webkit::NavigationAction& action);

    // JSON text of a value: dictionaries and arrays pretty-printed, scalars as their literal, null
    // as "null". A string that is not UTF-8 cannot be written: the answer is empty and `error`
    // says why.
    static std::string toJson(const foundation::Json& value, std::string* error = nullptr);
    // The value of a JSON text, scalars included; none for no text or text that is not one JSON
    // value (so "1,2" gives none).
    static std::optional<foundation::Json> fromJson(const std::optional<std::string>& text, std::string* error = nullptr);

private:
    void handleCoffeeScript(const std::string& source, const std::string& action, EvaluationCompletion completion);
    void receiveScriptMessage(const std::string& json);

    std::shared_ptr<webkit::WebView> m_webView;
    bool m_isLoadingReady = false;
    bool m_isDocumentReady = false;
    bool m_cleanedUp = false;
    foundation::Lifetime m_lifetime;
};

} // namespace webkit
