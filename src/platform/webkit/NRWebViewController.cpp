/*
 * Joins a web view to native handlers: scripts go out through evaluateJavaScript, and page
 * messages come back through receiveScriptMessage and webViewBridge to the handlers the owner has
 * set. CoffeeScript calls and bridge calls are first turned into JavaScript text, with toJson
 * quoting their values. The constructor wires the view's callbacks, which share a lifetime handle
 * because the view is shared and may outlive this object. Clicked links to other hosts are handed
 * to openURLInSystemBrowser instead of loading in the view.
 */
#include "platform/webkit/NRWebViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <gio/gio.h>
#include <glib.h>

namespace webkit {

using foundation::Json;

namespace {

// The host of an address, lower-cased; empty when it has none (file:, data:, about:).
std::string hostOf(const std::string& uri)
{
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return {};
    const char* host = g_uri_get_host(parsed);
    // The host pointer belongs to the parsed URI, so it is copied before the unref; it is null
    // when the address has no host.
    std::string answer = host ? host : "";
    g_uri_unref(parsed);
    for (char& c : answer)
        c = static_cast<char>(g_ascii_tolower(c));
    return answer;
}

// The compiler the page gets when it has none of its own.
std::optional<std::string> bundledCoffeeScript()
{
    const foundation::Bundle& bundle = foundation::Bundle::main();
    auto path = bundle.pathForResource("coffee-script", "js");
    if (!path)
        path = bundle.pathForResource("coffee-script", "js", "VorlenTranspiler");
    if (!path)
        return std::nullopt;
    return foundation::FileManager::readFile(*path);
}

// Opens `url` in the desktop's default handler for its scheme: links that leave the page go to
// the user's browser.
void openInDefaultApplication(const std::string& url)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        foundation::logMessage("webview", foundation::LogLevelWarning, "Could not open %s: %s", url.c_str(),
                               error ? error->message : "no handler");
        g_clear_error(&error);
    }
}

} // namespace

NRWebViewController::NRWebViewController(std::unique_ptr<webkit::WebEngine> engine)
    : m_webView(std::make_shared<webkit::WebView>(graphics::Rect {}, std::move(engine)))
{
    // Only a default: the member is public, so an owner or a test can replace it to catch opened
    // links.
    openURLInSystemBrowser = openInDefaultApplication;
    m_webView->addUserScript(kBridgeUserScript);
    foundation::LifetimeHandle alive = m_lifetime.handle();
    m_webView->setScriptMessageHandler([this, alive](const std::string& json) {
        if (!alive.expired())
            receiveScriptMessage(json);
    });
    m_webView->setNavigationPolicy([this, alive](const webkit::NavigationAction& action) {
        // The expired test must come first, since it keeps a callback that arrives after
        // destruction from touching `this`; such a navigation is simply allowed.
        return alive.expired() || decidePolicyForNavigationAction(action);
    });
    m_webView->setLoadFinishedHandler([this, alive] {
        if (alive.expired())
            return;
        // Set before the handler runs, so that a handler asking isLoadingReady already sees true.
        m_isLoadingReady = true;
        if (loadingReadyHandler)
            loadingReadyHandler(Json::object());
    });
    foundation::logMessage("webview", 3, "NRWebViewController %p using WebKit2: %d", static_cast<void*>(this), 1);
}

NRWebViewController::~NRWebViewController()
{
    cleanup();
}

void NRWebViewController::cleanup()
{
    // Runs at most once, so an owner may call it early and the destructor can call it again
    // without effect.
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    m_webView->setScriptMessageHandler({});
}

void NRWebViewController::setUserAgent(const std::string& userAgent) { m_webView->setUserAgent(userAgent); }

void NRWebViewController::loadURL(const std::string& url) { m_webView->loadURI(url); }

void NRWebViewController::loadFile(const std::filesystem::path& path) { m_webView->loadFile(path); }

void NRWebViewController::showInspector(bool) { m_webView->setInspectorVisible(true); }

// Scripts ------------------------------------------------------------------------------------

void NRWebViewController::evaluateJavaScript(const std::string& script, EvaluationCompletion completion)
{
    // A failed script passes null and the error text. A successful one passes its parsed value, or
    // null with no error when the result text is not one JSON value.
    m_webView->evaluateJavaScript(script, [completion = std::move(completion)](const webkit::JavaScriptResult& result) {
        if (!completion)
            return;
        if (!result.succeeded()) {
            completion(nullptr, result.error);
            return;
        }
        completion(fromJson(result.json).value_or(nullptr), std::nullopt);
    });
}

void NRWebViewController::evaluateCoffeeScript(const std::string& source, EvaluationCompletion completion)
{
    handleCoffeeScript(source, "CoffeeScript.eval", std::move(completion));
}

void NRWebViewController::compileCoffeeScript(const std::string& source, EvaluationCompletion completion)
{
    handleCoffeeScript(source, "CoffeeScript.compile", std::move(completion));
}

void NRWebViewController::handleCoffeeScript(const std::string& source, const std::string& action, EvaluationCompletion completion)
{
    // Works in up to three asynchronous steps: probe for the compiler, load the bundled one if the
    // page has none, then make the call. If the wrapper is destroyed between steps, the chain
    // stops and the completion is not called.
    foundation::LifetimeHandle alive = m_lifetime.handle();
    evaluateJavaScript("typeof(CoffeeScript);", [this, alive, source, action, completion](const Json& result, const std::optional<std::string>&) {
        if (alive.expired())
            return;
        // Writing the source as a JSON string escapes quotes and line breaks, so it stays one
        // argument: x = "a" becomes CoffeeScript.eval("x = \"a\"").
        const std::string call = action + "(" + toJson(Json(source)) + ")";
        // typeof answers with a string, hence the comparison with the text "undefined" rather than
        // null. A probe that fails yields null and falls through to the direct call, whose own
        // error then reaches the completion.
        if (result == Json("undefined")) {
            const std::string compiler = bundledCoffeeScript().value_or("");
            // The call waits for the compiler's evaluation to complete, because it needs the
            // CoffeeScript object defined there. That evaluation's result is ignored; the
            // completion hears only about the call itself.
            evaluateJavaScript(compiler, [this, alive, call, completion](const Json&, const std::optional<std::string>&) {
                if (!alive.expired())
                    evaluateJavaScript(call, completion);
            });
            return;
        }
        evaluateJavaScript(call, completion);
    });
}

void NRWebViewController::sendBridgeMethod(const std::string& method, const Json& arguments)
{
    // Both values are written as JSON, so the method name arrives quoted and missing arguments as
    // null: "show" alone gives window._receive("show", null).
    evaluateJavaScript("window._receive(" + toJson(Json(method)) + ", " + toJson(arguments) + ")");
}

// Bridge -------------------------------------------------------------------------------------

void NRWebViewController::receiveScriptMessage(const std::string& json)
{
    // The page posts the message's JSON text as a string; the view hands over the posted value as
    // JSON, so the text arrives as a string literal.
    std::optional<Json> posted = fromJson(json);
    // Removes one layer of encoding: the posted literal "{\"method\":\"x\"}" becomes
    // {"method":"x"}. A value that was not posted as a string is passed on as it came.
    webViewBridge(posted && posted->is_string() ? posted->get<std::string>() : json);
}

void NRWebViewController::webViewBridge(const std::string& json)
{
    // Text that is not a JSON object, or has no string "method", still reaches bridgeHandler, with
    // an empty method name; hasMethod keeps it away from the two built-in cases.
    std::optional<Json> message = fromJson(json);
    std::string method;
    Json arguments = nullptr;
    bool hasMethod = false;
    if (message && message->is_object()) {
        if (const Json* value = foundation::member(*message, "method"); value && value->is_string()) {
            method = value->get<std::string>();
            hasMethod = true;
        }
        if (const Json* value = foundation::member(*message, "arguments"))
            arguments = *value;
    }
    if (hasMethod && method == "DOMContentLoaded") {
        // The flag is set before any handler runs, so code started from documentReadyHandler or
        // bridgeHandler finds the document ready.
        m_isDocumentReady = true;
        if (documentReadyHandler)
            documentReadyHandler(Json::object());
    }
    if (hasMethod && method == "error" && errorHandler)
        errorHandler(arguments);
    // Called last and for the built-in messages too, so "DOMContentLoaded" and "error" are heard
    // here after their own handlers.
    if (bridgeHandler)
        bridgeHandler(method, arguments);
}

// Links --------------------------------------------------------------------------------------

bool NRWebViewController::decidePolicyForNavigationAction(const webkit::NavigationAction& action)
{
    // With the option off, all navigations stay in the view and no host is looked at.
    if (!openLinksInSystemBrowser)
        return true;
    const std::string host = hostOf(action.uri);
    if (host.empty())
        return true;
    // Only this machine's own server stays in the view; "localhost.example.com" is another host.
    if (host == "localhost" || host == "127.0.0.1")
        return true;
    // Only a clicked link is diverted; other kinds of navigation to a foreign host, such as a load
    // the application asked for, go on in the view. The click is refused even when no opener is
    // set.
    if (action.type == webkit::NavigationType::LinkActivated) {
        if (openURLInSystemBrowser)
            openURLInSystemBrowser(action.uri);
        return false;
    }
    return true;
}

// JSON ---------------------------------------------------------------------------------------

std::string NRWebViewController::toJson(const Json& value, std::string* error)
{
    try {
        // Indented output for containers is still valid inside script text, because JSON allows
        // line breaks between tokens.
        if (value.is_object() || value.is_array())
            return value.dump(2);
        return value.dump();
    } catch (const Json::exception& exception) {
        // `error` is written only on failure, so a caller reusing one string must clear it between
        // calls.
        if (error)
            *error = exception.what();
        return {};
    }
}

std::optional<Json> NRWebViewController::fromJson(const std::optional<std::string>& text, std::string* error)
{
    // Absent text gives no value and leaves `error` untouched, unlike text that fails to parse.
    if (!text)
        return std::nullopt;
    // Page messages and script results come from web content: read them through the bounded reader.
    std::string reason;
    std::optional<Json> value = foundation::parseJson(*text, reason);
    if (!value && error)
        *error = "The text is not one JSON value: " + reason;
    return value;
}

} // namespace webkit
