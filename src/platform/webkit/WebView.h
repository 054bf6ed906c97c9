#pragma once
// A view that shows a web page. It loads addresses and files, evaluates JavaScript in the page,
// injects a script at document start, hears what the page posts to the "_webkit" message handler,
// and asks a navigation policy before the page goes elsewhere. The page itself comes from a
// `WebEngine`; in a window on the GTK host the engine's widget is placed over this view's frame,
// anywhere else the page runs off-screen.
//
// Every call and every callback is on the main thread. Callbacks come later on the main queue,
// never from inside the call that caused them, and stop once the view is gone.

#include "platform/appkit/View.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Lifetime.h"
#include "platform/webkit/WebEngine.h"

#include <filesystem>
#include <memory>

namespace appkit { class Window; }

namespace webkit {

class WebView : public appkit::View, private WebEngineClient {
public:
    // The name page scripts post to: window.webkit.messageHandlers._webkit.postMessage(value).
    static constexpr const char* kScriptMessageHandlerName = "_webkit";
    // How long a load may wait for the first data of its page before it fails.
    static constexpr dispatch::Seconds kDefaultLoadTimeout { 10.0 };
    // The failure message of a load that ran out of time.
    static constexpr const char* kLoadTimedOutMessage = "The request timed out.";
    // The failure message of a load that ended because the caller stopped it or started another one.
    static constexpr const char* kLoadStoppedMessage = "The load was stopped.";

    // Without an engine, the view makes one with `makeWebEngine()`.
    explicit WebView(graphics::Rect frame = {}, std::unique_ptr<WebEngine> engine = nullptr);
    ~WebView() override;

    WebEngine& engine() const { return *m_engine; }

    // Loading. A load ends with exactly one of the finished and failed callbacks.
    void loadURI(const std::string& uri);
    // Loads a local file by its file:// address.
    void loadFile(const std::filesystem::path& file);
    void stopLoading();
    std::string uri() const { return m_engine->uri(); }
    bool isLoading() const { return m_loading; }
    void setLoadTimeout(dispatch::Seconds timeout) { m_loadTimeout = timeout; }

    void setLoadStartedHandler(std::function<void()> handler) { m_loadStarted = std::move(handler); }
    void setLoadFinishedHandler(std::function<void()> handler) { m_loadFinished = std::move(handler); }
    // With the failing address and the engine's message.
    void setLoadFailedHandler(std::function<void(const std::string& uri, const std::string& message)> handler)
    {
        m_loadFailed = std::move(handler);
    }

    // Scripts.
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion = {});
    void addUserScript(const std::string& source) { m_engine->addUserScript(source); }
    void removeAllUserScripts() { m_engine->removeAllUserScripts(); }
    // Messages posted to "_webkit", each as the JSON text of the posted value (a posted string
    // arrives as a JSON string literal).
    void setScriptMessageHandler(std::function<void(const std::string& json)> handler) { m_scriptMessage = std::move(handler); }

    // Answers whether a navigation of the page may go on; without a policy every one does.
    void setNavigationPolicy(std::function<bool(const NavigationAction&)> policy) { m_navigationPolicy = std::move(policy); }

    void setUserAgent(const std::string& userAgent) { m_engine->setUserAgent(userAgent); }
    std::string userAgent() const { return m_engine->userAgent(); }
    void setInspectorVisible(bool visible) { m_engine->setInspectorVisible(visible); }
    bool isInspectorVisible() const { return m_engine->isInspectorVisible(); }
    // Off by default: the page is transparent where it paints no background of its own.
    void setDrawsBackground(bool draws);
    bool drawsBackground() const { return m_drawsBackground; }

    // Files dragged over the page are not the page's: they go to the views below.
    bool isDropTarget() const { return false; }

    void setFrameSize(graphics::Size size) override;
    void viewDidMoveToWindow() override;

private:
    void engineLoadStarted() override;
    void engineLoadCommitted() override;
    void engineLoadFinished() override;
    void engineLoadFailed(const std::string& uri, const std::string& message, LoadFailureKind kind) override;
    void engineReceivedScriptMessage(const std::string& json) override;
    bool engineShouldNavigate(const NavigationAction& action) override;

    void beginLoad(const std::string& uri);
    void endLoad();
    void loadTimedOut(unsigned generation);
    void failTimedOutLoad(unsigned generation);
    // Runs `block` on the main queue unless this view is gone by then.
    void later(std::function<void()> block);
    void leaveHostWindow();

    std::unique_ptr<WebEngine> m_engine;

    std::function<void()> m_loadStarted;
    std::function<void()> m_loadFinished;
    std::function<void(const std::string&, const std::string&)> m_loadFailed;
    std::function<void(const std::string&)> m_scriptMessage;
    std::function<bool(const NavigationAction&)> m_navigationPolicy;

    dispatch::Seconds m_loadTimeout = kDefaultLoadTimeout;
    std::string m_requestedURI;
    // The engine's reports name no load, and a load this view ended itself (stopped, timed out or
    // replaced) may still report after the next one was asked for. Until the engine reports a start,
    // what it reports is an earlier load's; and until the current load ends, an interruption is the
    // replaced load's (WebKit ends a load overtaken by the next one's navigation so).
    bool m_endedLoadMayReport = false;
    bool m_awaitingStart = false;
    bool m_interruptionsAreEarlierLoads = false;
    // Counts loads, so that a time-out armed for one load never ends a later one.
    unsigned m_loadGeneration = 0;
    bool m_loading = false;
    bool m_waitingForFirstData = false;
    bool m_drawsBackground = false;
    // The window whose host shows the engine's widget, if any.
    appkit::Window* m_hostWindow = nullptr;
    foundation::Lifetime m_lifetime;
};

} // namespace webkit
