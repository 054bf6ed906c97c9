#pragma once
// The web engine behind a `webkit::WebView`: loads pages, runs scripts in them and reports what the
// page does. `WebView` holds the rules every engine shares (the load time-out, the order of
// callbacks); an engine only drives its web page. Two engines exist: WebKitGTK 4.1 for the running
// application and a scripted fake for unit tests and the headless host.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace webkit {

// What the result of an evaluation is: the JSON text of the value the script produced, or the
// message of the error it raised. Undefined gives "null"; a value the engine cannot hand over (a
// function) is an error, as is a script that does not parse.
struct JavaScriptResult {
    std::string json;
    std::optional<std::string> error;

    bool succeeded() const { return !error.has_value(); }
    static JavaScriptResult value(std::string json) { return { std::move(json), std::nullopt }; }
    static JavaScriptResult failure(std::string message) { return { {}, std::move(message) }; }
};
using JavaScriptCompletion = std::function<void(const JavaScriptResult&)>;

enum class NavigationType { LinkActivated, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// A navigation the page is about to make, offered to the navigation policy.
struct NavigationAction {
    std::string uri;
    NavigationType type = NavigationType::Other;
    // The navigation would open a new window (a link with a target, window.open).
    bool opensNewWindow = false;
};

// Why the engine says a load failed. A replaced load's end comes as a cancellation or as an
// interruption; engines tell neither which load they belong to, so the view needs the kind to know
// a replaced load's late report from the current load's.
enum class LoadFailureKind {
    // The address, the server or the network failed it.
    Error,
    // It was stopped, or replaced by another load.
    Cancelled,
    // A policy decision ended it: the navigation of a load that replaced it, or an answer the page
    // cannot show.
    Interrupted,
};

// What an engine reports to its view. Every call comes on the main thread.
class WebEngineClient {
public:
    virtual ~WebEngineClient() = default;
    virtual void engineLoadStarted() = 0;
    // The first data of the page arrived: the load is no longer waiting on the network.
    virtual void engineLoadCommitted() = 0;
    virtual void engineLoadFinished() = 0;
    virtual void engineLoadFailed(const std::string& uri, const std::string& message, LoadFailureKind kind) = 0;
    // A message the page posted to the "_webkit" handler, as the JSON text of the posted value.
    virtual void engineReceivedScriptMessage(const std::string& json) = 0;
    // Answers whether the navigation may go on.
    virtual bool engineShouldNavigate(const NavigationAction& action) = 0;
};

class WebEngine {
public:
    virtual ~WebEngine() = default;

    // The view that hears the engine's reports; null until a view takes the engine.
    void setClient(WebEngineClient* client) { m_client = client; }
    WebEngineClient* client() const { return m_client; }

    virtual void loadURI(const std::string& uri) = 0;
    virtual void stopLoading() = 0;
    // The address of the page shown or being loaded; empty before the first load.
    virtual std::string uri() const = 0;

    // Runs `script` in the main frame. The completion comes later on the main queue, never before
    // this returns, and not at all once the engine is gone.
    virtual void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) = 0;

    // A script injected into the top frame at document start of every page loaded afterwards.
    virtual void addUserScript(const std::string& source) = 0;
    virtual void removeAllUserScripts() = 0;

    virtual void setUserAgent(const std::string& userAgent) = 0;
    virtual std::string userAgent() const = 0;

    virtual void setInspectorVisible(bool visible) = 0;
    virtual bool isInspectorVisible() const = 0;

    // Off: the page's own background only, the window shows through where the page has none.
    virtual void setDrawsBackground(bool draws) = 0;

    // The toolkit widget that shows the page (a GtkWidget for WebKitGTK), or null when the engine
    // shows nothing. A window host places it over the view's frame.
    virtual void* nativeWidget() const { return nullptr; }
    // The widget is shown by a window host from now on (true), or goes back to the engine's own
    // off-screen window (false), where the page keeps running.
    virtual void setHostedInWindow(bool hosted) {}
    // The size the page lays out at while off-screen.
    virtual void setOffscreenSize(double width, double height) {}

    // Ends the process that runs the page at once, with whatever script it is running: the one
    // way to stop a script that never returns. Evaluations still due fail or never complete.
    virtual void terminatePageProcess() {}

    // Starts the process that will run the page now, before the first load, so that its start
    // overlaps whatever the caller does until it has an address to load. A load asked for while the
    // process starts waits for it (as it would have anyway); until then the engine reports nothing
    // and `uri` names that load. Does nothing once a page has been loaded.
    virtual void startPageProcess() {}

    // How a page paints. Composited: its layers are painted and put together apart, as the engine
    // chooses (WebKit's accelerated compositing, on the GPU or the CPU). Flat: straight into the one
    // picture its view shows, with no compositing thread and no tiles of its own, which saves a
    // small, still page (a list) several megabytes of its process and would cost a page that
    // animates or moves in depth its smoothness; where such a page paints no background the view
    // shows black, not the window, so it paints its own.
    enum class Painting { Composited, Flat };

    // An engine for another page that runs in this page's process where the engine can share one
    // (WebKitGTK's related views), so that the pages of one window cost one process; a page that
    // hangs or ends that process takes the other with it, and no page of another window. The new
    // page is otherwise its own: its user scripts, messages, settings, loads and `painting`, which
    // is fixed when the page is made. An engine that cannot share gives a separate one of the
    // host's (`makeWebEngine`).
    virtual std::unique_ptr<WebEngine> makeRelatedEngine(Painting painting = Painting::Composited) const;

private:
    WebEngineClient* m_client = nullptr;
};

// The engine a `WebView` gets when it is made without one. Hosts install a factory (the GTK host
// installs WebKitGTK's); without one, views get a fake engine that finishes every load at once.
using WebEngineFactory = std::function<std::unique_ptr<WebEngine>()>;
void setWebEngineFactory(WebEngineFactory factory);
std::unique_ptr<WebEngine> makeWebEngine();

} // namespace webkit
