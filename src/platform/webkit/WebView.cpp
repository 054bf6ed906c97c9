#include "platform/webkit/WebView.h"

#include "platform/appkit/Window.h"
#include "platform/foundation/Assertions.h"

#include <glib.h>

namespace webkit {

namespace {
constexpr const char* kNavigationRefusedMessage = "The navigation was refused.";
} // namespace

WebView::WebView(graphics::Rect frame, std::unique_ptr<WebEngine> engine)
    : appkit::View(frame)
    , m_engine(engine ? std::move(engine) : makeWebEngine())
{
    m_engine->setClient(this);
    m_engine->setDrawsBackground(m_drawsBackground);
    m_engine->setOffscreenSize(frame.width(), frame.height());
}

WebView::~WebView()
{
    leaveHostWindow();
    m_engine->setClient(nullptr);
}

void WebView::later(std::function<void()> block)
{
    foundation::LifetimeHandle alive = m_lifetime.handle();
    dispatch::mainQueue().async([alive, block = std::move(block)] {
        if (!alive.expired())
            block();
    });
}

// Loading ------------------------------------------------------------------------------------

void WebView::loadURI(const std::string& uri)
{
    VD_ASSERT_MAIN_THREAD();
    if (m_loading) {
        // The engine drops the old load silently; the caller still hears how it ended.
        std::string previous = m_requestedURI;
        endLoad();
        m_endedLoadMayReport = true;
        later([this, previous] {
            if (m_loadFailed)
                m_loadFailed(previous, kLoadStoppedMessage);
        });
    }
    beginLoad(uri);
    m_awaitingStart = m_endedLoadMayReport;
    m_interruptionsAreEarlierLoads = m_endedLoadMayReport;
    m_engine->loadURI(uri);
}

void WebView::loadFile(const std::filesystem::path& file)
{
    std::filesystem::path absolute = std::filesystem::absolute(file);
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    loadURI(uri ? uri : "");
    g_free(uri);
}

void WebView::stopLoading()
{
    VD_ASSERT_MAIN_THREAD();
    if (!m_loading)
        return;
    std::string stopped = m_requestedURI;
    endLoad();
    m_endedLoadMayReport = true;
    m_engine->stopLoading();
    later([this, stopped] {
        if (m_loadFailed)
            m_loadFailed(stopped, kLoadStoppedMessage);
    });
}

void WebView::beginLoad(const std::string& uri)
{
    m_requestedURI = uri;
    m_loading = true;
    m_waitingForFirstData = true;
    unsigned generation = ++m_loadGeneration;
    foundation::LifetimeHandle alive = m_lifetime.handle();
    dispatch::after(m_loadTimeout, [this, alive, generation] {
        if (!alive.expired())
            loadTimedOut(generation);
    });
}

void WebView::endLoad()
{
    m_loading = false;
    m_waitingForFirstData = false;
    m_awaitingStart = false;
    m_interruptionsAreEarlierLoads = false;
}

void WebView::loadTimedOut(unsigned generation)
{
    if (generation != m_loadGeneration || !m_loading || !m_waitingForFirstData)
        return;
    // WebKit hands the page process's reports to the main loop below the default priority this
    // timer runs at. On a main loop that was held up past the deadline (a loaded machine, a
    // window opening), the report of the page's first data may be waiting behind the timer: the
    // load is judged only once the loop has nothing more urgent left, so that a page already
    // arriving is not stopped half-parsed.
    foundation::LifetimeHandle alive = m_lifetime.handle();
    auto* check = new std::function<void()>([this, alive, generation] {
        if (!alive.expired())
            failTimedOutLoad(generation);
    });
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        check, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void WebView::failTimedOutLoad(unsigned generation)
{
    if (generation != m_loadGeneration || !m_loading || !m_waitingForFirstData)
        return;
    std::string uri = m_requestedURI;
    endLoad();
    m_endedLoadMayReport = true;
    m_engine->stopLoading();
    if (m_loadFailed)
        m_loadFailed(uri, kLoadTimedOutMessage);
}

void WebView::engineLoadStarted()
{
    // A load the page started itself (a link, a script) is a load like any other.
    if (!m_loading)
        beginLoad(m_engine->uri());
    m_awaitingStart = false;
    later([this] {
        if (m_loadStarted)
            m_loadStarted();
    });
}

void WebView::engineLoadCommitted()
{
    // An earlier load's first data would leave the current load, still waiting for its own, with
    // no time-out.
    if (!m_awaitingStart)
        m_waitingForFirstData = false;
}

void WebView::engineLoadFinished()
{
    if (!m_loading)
        m_endedLoadMayReport = false; // no load is current: this is the end of one the view ended
    if (!m_loading || m_awaitingStart)
        return;
    endLoad();
    m_endedLoadMayReport = false;
    later([this] {
        if (m_loadFinished)
            m_loadFinished();
    });
}

void WebView::engineLoadFailed(const std::string& uri, const std::string& message, LoadFailureKind kind)
{
    if (!m_loading)
        m_endedLoadMayReport = false; // no load is current: this is the end of one the view ended
    // Cancellations come from this view's own stop, time-out or next load, each already reported.
    if (!m_loading || m_awaitingStart || kind == LoadFailureKind::Cancelled)
        return;
    if (kind == LoadFailureKind::Interrupted && m_interruptionsAreEarlierLoads)
        return;
    endLoad();
    m_endedLoadMayReport = false;
    later([this, uri, message] {
        if (m_loadFailed)
            m_loadFailed(uri, message);
    });
}

bool WebView::engineShouldNavigate(const NavigationAction& action)
{
    bool allowed = !m_navigationPolicy || m_navigationPolicy(action);
    // A refused load asked for by `loadURI` never starts: it fails now instead of timing out.
    if (!allowed && m_loading && m_waitingForFirstData && action.uri == m_requestedURI && !action.opensNewWindow) {
        std::string uri = m_requestedURI;
        endLoad();
        later([this, uri] {
            if (m_loadFailed)
                m_loadFailed(uri, kNavigationRefusedMessage);
        });
    }
    return allowed;
}

// Scripts ------------------------------------------------------------------------------------

void WebView::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion)
{
    VD_ASSERT_MAIN_THREAD();
    foundation::LifetimeHandle alive = m_lifetime.handle();
    m_engine->evaluateJavaScript(script, [alive, completion = std::move(completion)](const JavaScriptResult& result) {
        if (completion && !alive.expired())
            completion(result);
    });
}

void WebView::engineReceivedScriptMessage(const std::string& json)
{
    later([this, json] {
        if (m_scriptMessage)
            m_scriptMessage(json);
    });
}

// Look and placement -------------------------------------------------------------------------

void WebView::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    m_engine->setDrawsBackground(draws);
}

void WebView::setFrameSize(graphics::Size size)
{
    appkit::View::setFrameSize(size);
    m_engine->setOffscreenSize(size.width, size.height);
}

void WebView::viewDidMoveToWindow()
{
    appkit::View::viewDidMoveToWindow();
    if (m_hostWindow == window())
        return;
    leaveHostWindow();
    appkit::Window* newWindow = window();
    if (!newWindow || !newWindow->backend() || !m_engine->nativeWidget())
        return;
    m_engine->setHostedInWindow(true);
    if (newWindow->backend()->addNativeWidget(*this, m_engine->nativeWidget()))
        m_hostWindow = newWindow;
    else
        m_engine->setHostedInWindow(false);
}

void WebView::leaveHostWindow()
{
    if (!m_hostWindow)
        return;
    if (m_hostWindow->backend())
        m_hostWindow->backend()->removeNativeWidget(*this);
    m_hostWindow = nullptr;
    m_engine->setHostedInWindow(false);
}

} // namespace webkit
