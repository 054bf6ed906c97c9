#include "platform/webkit/WebKitGtkEngine.h"

#include "platform/foundation/LaunchTrace.h"
#include "platform/webkit/WebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace webkit {

namespace {

NavigationType navigationTypeFrom(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
    default: return NavigationType::Other;
    }
}

// The JSON text of a script value; undefined, which JSON has no form for, reads as null.
std::string jsonOf(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value))
        return "null";
    char* json = jsc_value_to_json(value, 0);
    // Reading the value may have raised in its context (a cyclic object): that is not the page's.
    if (JSCContext* context = jsc_value_get_context(value))
        jsc_context_clear_exception(context);
    std::string text = json ? json : "null";
    g_free(json);
    return text;
}

// A load replaced by the next one ends as cancelled when it had started in the page's process, and
// as "Frame load interrupted" when the new load's navigation overtook it there.
LoadFailureKind failureKindOf(const GError* error)
{
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        return LoadFailureKind::Cancelled;
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return LoadFailureKind::Interrupted;
    return LoadFailureKind::Error;
}

struct PendingEvaluation {
    JavaScriptCompletion completion;
};

// The context of every view: one, so that views can be related and share their network process.
WebKitWebContext* applicationWebContext()
{
    static WebKitWebContext* context = [] {
        WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
        // A window's pages take tens of megabytes; a process past a quarter of a gigabyte (a
        // prototype with many images or videos) releases caches and collects garbage, past half
        // a gigabyte harder. A process is never killed for its size: that would end a designer's
        // prototype under their eyes. Each process checks its size once a minute. A check reads
        // the process's whole memory map (/proc/self/smaps, some 1,500 mappings for a preview page,
        // a thousand reads) and costs a still window's web process 30-40 ms of processor time; at
        // WebKit's own interval of thirty seconds these checks were most of what four still pages
        // cost while nothing changed. Only releasing caches waits for a check, and a page that
        // grows past a threshold keeps its caches at most a minute longer.
        webkit_memory_pressure_settings_set_memory_limit(pressure, 1024);
        webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.25);
        webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
        webkit_memory_pressure_settings_set_poll_interval(pressure, 60);
        auto* made = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
        webkit_memory_pressure_settings_free(pressure);
        // The pages are made by the application and served from this machine. The smallest cache
        // model keeps no resource that no page holds at that moment, and a script the preload
        // scanner fetched ahead of the parser is such a resource until the parser reaches it:
        // under that model each one is fetched again while the page waits for it. The model for
        // a series of local documents keeps them. Pages kept for going back, which the smallest
        // model has none of, are switched off in each view's settings.
        webkit_web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
        // The system's proxy settings, as WebKit uses by default, but named: the network process
        // then takes the system's proxy resolver as soon as it starts, while the first page's
        // process starts. Taken on the first web address instead, it is set up while that page's
        // navigation waits for the network process: loading the proxy modules, reading the
        // desktop's settings (which may start a session bus) and the first lookup took 35-60 ms
        // there, and hundreds on a busy machine.
        webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(made), WEBKIT_NETWORK_PROXY_MODE_DEFAULT,
                                                               nullptr);
        return made;
    }();
    return context;
}

} // namespace

// The engine's GObject signal handlers; they read the engine's private state.
struct WebKitGtkSignals {
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, WebKitGtkEngine* self)
    {
        if (self->m_startingProcess) {
            if (event == WEBKIT_LOAD_FINISHED)
                self->endProcessStart();
            return;
        }
        WebEngineClient* client = self->client();
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            foundation::launchMark("page load started");
            self->m_failedSinceStart = false;
            if (client)
                client->engineLoadStarted();
            break;
        case WEBKIT_LOAD_COMMITTED:
            foundation::launchMark("page load committed");
            if (client)
                client->engineLoadCommitted();
            break;
        case WEBKIT_LOAD_FINISHED:
            foundation::launchMark("page load finished");
            if (client && !self->m_failedSinceStart)
                client->engineLoadFinished();
            break;
        default:
            break;
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, const char* failingURI, GError* error, WebKitGtkEngine* self)
    {
        if (self->m_startingProcess) {
            self->endProcessStart();
            return TRUE;
        }
        self->m_failedSinceStart = true;
        if (WebEngineClient* client = self->client())
            client->engineLoadFailed(failingURI ? failingURI : "", error ? error->message : "", failureKindOf(error));
        // No error page: it would load as a page of its own, and the caller reports the failure.
        return TRUE;
    }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, WebKitGtkEngine* self)
    {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        // The first navigation the page's process asks about is the blank page's: it is then ready
        // for pages. Between the navigation asked for and the load's start, WebKit sets up the
        // page's first network load.
        foundation::launchMark(self->m_startingProcess ? "page process ready" : "navigation asked");
        if (self->m_startingProcess)
            return FALSE; // the engine's own blank page
        WebKitNavigationAction* navigation = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(navigation);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        NavigationAction action { uri ? uri : "", navigationTypeFrom(webkit_navigation_action_get_navigation_type(navigation)),
                                  type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION };
        WebEngineClient* client = self->client();
        if (!client || client->engineShouldNavigate(action))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static void scriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, WebKitGtkEngine* self)
    {
        if (self->m_startingProcess)
            return;
        if (WebEngineClient* client = self->client())
            client->engineReceivedScriptMessage(jsonOf(webkit_javascript_result_get_js_value(result)));
    }

    static void inspectorClosed(WebKitWebInspector*, WebKitGtkEngine* self) { self->m_inspectorVisible = false; }

    // A process that ends while it starts sends no end of its blank page.
    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, WebKitGtkEngine* self)
    {
        if (self->m_startingProcess)
            self->endProcessStart();
    }

    static void evaluated(GObject* source, GAsyncResult* asyncResult, gpointer data)
    {
        std::unique_ptr<PendingEvaluation> pending(static_cast<PendingEvaluation*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
        if (error) {
            // Cancelled: the engine is gone, and with it whoever asked.
            bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            JavaScriptResult result = JavaScriptResult::failure(error->message ? error->message : "");
            g_error_free(error);
            if (!cancelled && pending->completion)
                pending->completion(result);
            return;
        }
        JavaScriptResult result = JavaScriptResult::value(jsonOf(value));
        if (value)
            g_object_unref(value);
        if (pending->completion)
            pending->completion(result);
    }
};

void installWebKitGtkEngine()
{
    setWebEngineFactory([] { return std::make_unique<WebKitGtkEngine>(); });
}

WebKitGtkEngine::WebKitGtkEngine(const WebKitGtkEngine* related, Painting painting)
{
    // A related view would take the other's content manager and settings unless given its own:
    // with its own, its scripts, messages and user agent stay its own while the process is shared.
    m_contentManager = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    // The inspector needs the developer extras.
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    // Nothing navigates back to an earlier page: a page left stays in memory for nothing.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // WebKit's "accelerated compositing", which it uses also where it paints on the CPU. Chosen
    // before the view is made: a view made composited and switched afterwards shows nothing.
    if (painting == Painting::Flat)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (related)
        m_webView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->m_webView, "user-content-manager", m_contentManager,
                                                 "settings", settings, nullptr));
    else
        m_webView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", applicationWebContext(), "user-content-manager",
                                                 m_contentManager, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_ref_sink(m_webView);
    // Dropped files belong to the application's own drop target under the page, not to the page.
    gtk_drag_dest_unset(GTK_WIDGET(m_webView));
    m_cancellable = g_cancellable_new();
    connectSignals();
    // Connected before registering, as WebKit asks, so that no message is missed.
    webkit_user_content_manager_register_script_message_handler(m_contentManager, WebView::kScriptMessageHandlerName);

    m_offscreenWindow = gtk_offscreen_window_new();
    g_object_ref_sink(m_offscreenWindow);
    gtk_container_add(GTK_CONTAINER(m_offscreenWindow), GTK_WIDGET(m_webView));
    gtk_widget_show_all(m_offscreenWindow);
}

WebKitGtkEngine::~WebKitGtkEngine()
{
    g_cancellable_cancel(m_cancellable);
    g_signal_handlers_disconnect_by_data(m_webView, this);
    g_signal_handlers_disconnect_by_data(m_contentManager, this);
    if (WebKitWebInspector* inspector = webkit_web_view_get_inspector(m_webView))
        g_signal_handlers_disconnect_by_data(inspector, this);
    webkit_user_content_manager_unregister_script_message_handler(m_contentManager, WebView::kScriptMessageHandlerName);
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(m_webView)))
        gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(m_webView));
    gtk_widget_destroy(GTK_WIDGET(m_webView));
    g_object_unref(m_webView);
    gtk_widget_destroy(m_offscreenWindow);
    g_object_unref(m_offscreenWindow);
    g_object_unref(m_contentManager);
    g_object_unref(m_cancellable);
}

void WebKitGtkEngine::connectSignals()
{
    g_signal_connect(m_webView, "load-changed", G_CALLBACK(WebKitGtkSignals::loadChanged), this);
    g_signal_connect(m_webView, "load-failed", G_CALLBACK(WebKitGtkSignals::loadFailed), this);
    g_signal_connect(m_webView, "decide-policy", G_CALLBACK(WebKitGtkSignals::decidePolicy), this);
    std::string messageSignal = std::string("script-message-received::") + WebView::kScriptMessageHandlerName;
    g_signal_connect(m_contentManager, messageSignal.c_str(), G_CALLBACK(WebKitGtkSignals::scriptMessage), this);
    g_signal_connect(webkit_web_view_get_inspector(m_webView), "closed", G_CALLBACK(WebKitGtkSignals::inspectorClosed), this);
    g_signal_connect(m_webView, "web-process-terminated", G_CALLBACK(WebKitGtkSignals::processTerminated), this);
}

void WebKitGtkEngine::loadURI(const std::string& uri)
{
    if (m_startingProcess) {
        m_uriAfterProcessStart = uri;
        return;
    }
    webkit_web_view_load_uri(m_webView, uri.c_str());
}

void WebKitGtkEngine::stopLoading()
{
    if (m_startingProcess) {
        m_uriAfterProcessStart.reset();
        return;
    }
    webkit_web_view_stop_loading(m_webView);
}

std::string WebKitGtkEngine::uri() const
{
    if (m_startingProcess)
        return m_uriAfterProcessStart.value_or("");
    const char* uri = webkit_web_view_get_uri(m_webView);
    return uri ? uri : "";
}

// WebKit starts a page's process for its first load; a blank page makes that load happen now.
// Its events go to no client, and the load asked for meanwhile is sent once it has ended, so no
// event of the blank page can be taken for one of the page asked for.
void WebKitGtkEngine::startPageProcess()
{
    if (m_startingProcess || webkit_web_view_get_uri(m_webView))
        return;
    m_startingProcess = true;
    foundation::launchMark("page process asked");
    webkit_web_view_load_uri(m_webView, "about:blank");
}

void WebKitGtkEngine::endProcessStart()
{
    m_startingProcess = false;
    foundation::launchMark("page process started");
    if (std::optional<std::string> uri = std::exchange(m_uriAfterProcessStart, std::nullopt))
        webkit_web_view_load_uri(m_webView, uri->c_str());
}

void WebKitGtkEngine::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion)
{
    auto* pending = new PendingEvaluation { std::move(completion) };
    webkit_web_view_evaluate_javascript(m_webView, script.data(), gssize(script.size()), nullptr, nullptr, m_cancellable,
                                        WebKitGtkSignals::evaluated, pending);
}

void WebKitGtkEngine::addUserScript(const std::string& source)
{
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_contentManager, script);
    webkit_user_script_unref(script);
}

void WebKitGtkEngine::removeAllUserScripts() { webkit_user_content_manager_remove_all_scripts(m_contentManager); }

void WebKitGtkEngine::setUserAgent(const std::string& userAgent)
{
    webkit_settings_set_user_agent(webkit_web_view_get_settings(m_webView), userAgent.c_str());
}

std::string WebKitGtkEngine::userAgent() const
{
    const char* userAgent = webkit_settings_get_user_agent(webkit_web_view_get_settings(m_webView));
    return userAgent ? userAgent : "";
}

void WebKitGtkEngine::setInspectorVisible(bool visible)
{
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(m_webView);
    m_inspectorVisible = visible;
    if (visible)
        webkit_web_inspector_show(inspector);
    else
        webkit_web_inspector_close(inspector);
}

void WebKitGtkEngine::setDrawsBackground(bool draws)
{
    GdkRGBA colour { 1, 1, 1, draws ? 1.0 : 0.0 };
    webkit_web_view_set_background_color(m_webView, &colour);
}

void* WebKitGtkEngine::nativeWidget() const { return m_webView; }

void WebKitGtkEngine::setHostedInWindow(bool hosted)
{
    GtkWidget* widget = GTK_WIDGET(m_webView);
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (hosted) {
        // The host adds the widget to its window; it must come without a parent.
        if (parent == m_offscreenWindow)
            gtk_container_remove(GTK_CONTAINER(m_offscreenWindow), widget);
        return;
    }
    if (parent == m_offscreenWindow)
        return;
    if (parent)
        gtk_container_remove(GTK_CONTAINER(parent), widget);
    gtk_container_add(GTK_CONTAINER(m_offscreenWindow), widget);
    gtk_widget_show(widget);
}

void WebKitGtkEngine::terminatePageProcess() { webkit_web_view_terminate_web_process(m_webView); }

std::unique_ptr<WebEngine> WebKitGtkEngine::makeRelatedEngine(Painting painting) const
{
    return std::make_unique<WebKitGtkEngine>(this, painting);
}

void WebKitGtkEngine::setOffscreenSize(double width, double height)
{
    int w = std::max(1, int(std::lround(width)));
    int h = std::max(1, int(std::lround(height)));
    gtk_widget_set_size_request(m_offscreenWindow, w, h);
}

} // namespace webkit
