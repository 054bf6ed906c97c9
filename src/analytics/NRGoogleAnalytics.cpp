/*
 * Turns tracking calls into JavaScript calls evaluated in a page that an off-screen view holds.
 * Events, screens and app information are built as argument arrays, pass through sendAction and
 * end in callMethod, which evaluates or queues them depending on m_webViewReady. Loading runs
 * beside this: reload starts loadPage, the view's handlers report to pageLoadEnded, and that
 * either drains the queue or schedules another try. Load handlers and timed blocks hold weak
 * pointers, so they have an effect only while a shared_ptr owns the object.
 */
#include "analytics/NRGoogleAnalytics.h"

#include "analytics/AnalyticsSettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/webkit/WebView.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>

namespace analytics {

namespace {

constexpr const char* kLogDomain = "NRGoogleAnalytics";
// Empty parts are kept, as the caller judges a name by its number of parts: "a||b" gives "a", ""
// and "b", and an empty name gives one empty part.
std::vector<std::string> splitAtBars(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = name.find('|', start);
        parts.push_back(name.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

// One of this process's windows has the keyboard focus.
bool anyWindowIsActive()
{
    if (!gdk_display_get_default())
        return false;
    GList* windows = gtk_window_list_toplevels();
    bool active = false;
    for (GList* item = windows; item; item = item->next)
        active = active || gtk_window_is_active(GTK_WINDOW(item->data));
    g_list_free(windows);
    return active;
}
} // namespace

NRGoogleAnalytics::Environment NRGoogleAnalytics::Environment::standard()
{
    Environment environment;
    environment.pageURL = AnalyticsSettings::analyticsPageURL();
    environment.startDisabled = AnalyticsSettings::dataCollectionDisabled();
    return environment;
}

std::shared_ptr<NRGoogleAnalytics> NRGoogleAnalytics::sharedInstance()
{
    static const std::shared_ptr<NRGoogleAnalytics> instance = std::make_shared<NRGoogleAnalytics>();
    return instance;
}

NRGoogleAnalytics::NRGoogleAnalytics(Environment environment) : m_environment(std::move(environment))
{
    // The clock and the scheduler are filled in here so that later code can call them without a
    // test; the other functions stay optional and are tested where they are used.
    if (!m_environment.now)
        m_environment.now = [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); };
    if (!m_environment.schedule)
        m_environment.schedule = [](dispatch::Seconds delay, std::function<void()> block) { dispatch::after(delay, std::move(block)); };
    m_enabled = !m_environment.startDisabled;
    m_retryDelay = m_environment.firstRetryDelay;
}

NRGoogleAnalytics::~NRGoogleAnalytics() = default;

foundation::UserDefaults& NRGoogleAnalytics::defaults() const
{
    return m_environment.defaults ? *m_environment.defaults : foundation::UserDefaults::standard();
}

double NRGoogleAnalytics::now() const
{
    return m_environment.now();
}

void NRGoogleAnalytics::configureWithSiteId(const std::string& siteId)
{
    m_siteId = siteId;
    reload();
}

void NRGoogleAnalytics::reload()
{
    if (!m_enabled || m_siteId.empty())
        return;
    // From here on commands are queued again, so that they follow the new page's "create" instead
    // of going to the page being replaced.
    m_webViewReady = false;
    m_retryDelay = m_environment.firstRetryDelay;
    loadPage();
}

void NRGoogleAnalytics::loadPage()
{
    // Without a page address nothing is loaded: commands wait in the (capped) queue.
    if (m_environment.pageURL.empty())
        return;
    if (!m_webView) {
        // The view is made on the first request, so that no web process starts while nothing is
        // to be loaded.
        m_webView = std::make_unique<webkit::WebView>(graphics::Rect {},
                                                      m_environment.makeEngine ? m_environment.makeEngine() : nullptr);
        // Every load ends with exactly one of these, in the order the loads were requested: the
        // end that brings the count level is the end of the latest request.
        std::weak_ptr<NRGoogleAnalytics> weak = weak_from_this();
        // The view is owned by this object and keeps the handler, so a shared pointer captured
        // here would make a cycle and neither would be freed.
        m_webView->setLoadFinishedHandler([weak] {
            if (auto self = weak.lock())
                self->pageLoadEnded(true);
        });
        m_webView->setLoadFailedHandler([weak](const std::string&, const std::string& message) {
            auto self = weak.lock();
            if (!self)
                return;
            if (self->m_debug)
                foundation::logMessage(kLogDomain, foundation::LogLevelMessage, "analytics page failed: %s", message.c_str());
            self->pageLoadEnded(false);
        });
    }
    ++m_loadsRequested;
    if (m_debug)
        foundation::logMessage(kLogDomain, foundation::LogLevelMessage, "request %s", m_environment.pageURL.c_str());
    m_webView->loadURI(m_environment.pageURL);
}

void NRGoogleAnalytics::pageLoadEnded(bool finished)
{
    ++m_loadsEnded;
    // With two requests open, the first end gives 1 against 2 and is ignored; the second gives 2
    // against 2, and its result counts.
    if (m_loadsEnded != m_loadsRequested)
        return;
    if (finished)
        pageDidFinishLoading();
    else
        pageDidFailLoading();
}

void NRGoogleAnalytics::pageDidFinishLoading()
{
    // Set before the first sendAction, or "create" would go to the back of the queue instead of to
    // the page.
    m_webViewReady = true;
    m_retryDelay = m_environment.firstRetryDelay;
    sendAction("create", Json::array({ m_siteId, "auto" }));
    sendAppInfo();
    std::deque<Json> waiting;
    // Emptied into a local queue first, so that the loop does not walk a container that callMethod
    // can push to.
    waiting.swap(m_queue);
    for (const Json& command : waiting)
        callMethod(command[0].get<std::string>(), command[1]);
}

void NRGoogleAnalytics::pageDidFailLoading()
{
    // A page that cannot be had now (no network) is asked for again later, each pause twice the
    // last one up to the maximum, instead of leaving the sender waiting for good.
    const dispatch::Seconds delay = m_retryDelay;
    // With the default limits the pauses are 5, 10, 20, 40, 80, 160, 320 and then 600 seconds, as
    // 640 is cut to the maximum.
    m_retryDelay = std::min(m_retryDelay * 2, m_environment.maximumRetryDelay);
    std::weak_ptr<NRGoogleAnalytics> weak = weak_from_this();
    // The request count is captured so that this retry lapses when another load was requested
    // during the pause; otherwise both would go on loading.
    m_environment.schedule(delay, [weak, requested = m_loadsRequested] {
        auto self = weak.lock();
        if (self && requested == self->m_loadsRequested && self->m_enabled && !self->m_webViewReady)
            self->loadPage();
    });
}

void NRGoogleAnalytics::callMethod(const std::string& method, const Json& arguments)
{
    // A disabled sender drops commands rather than queueing them, so enabling it later does not
    // bring them back.
    if (!m_enabled)
        return;
    if (!m_webViewReady) {
        m_queue.push_back(Json::array({ method, arguments }));
        // A page that never loads must not let the queue grow for the rest of the run.
        while (m_queue.size() > kMaximumQueuedCommands)
            m_queue.pop_front();
        return;
    }
    // apply spreads the array into separate arguments: ["send", "screenview"] runs as ga("send",
    // "screenview"). The replace handler writes U+FFFD for bytes that are not UTF-8, where the
    // default one would throw.
    const std::string script = method + ".apply(window, " + arguments.dump(2, ' ', false, Json::error_handler_t::replace) + ")";
    if (m_debug)
        foundation::logMessage(kLogDomain, foundation::LogLevelMessage, "%s", script.c_str());
    if (m_webView)
        m_webView->evaluateJavaScript(script);
}

void NRGoogleAnalytics::sendAction(const std::string& command, const Json& arguments)
{
    Json call = Json::array({ command });
    if (arguments.is_array()) {
        for (const Json& argument : arguments)
            call.push_back(argument);
    }
    callMethod("ga", call);
}

void NRGoogleAnalytics::sendAppInfo()
{
    const foundation::Bundle& bundle = foundation::Bundle::main();
    std::string name = AnalyticsSettings::applicationName(bundle);
    for (size_t at; (at = name.find(".app")) != std::string::npos;)
        name.erase(at, 4);
    sendAction("set", Json::array({ Json {
        { "appId", bundle.infoString("CFBundleIdentifier") },
        { "appName", name },
        { "appVersion", bundle.infoString("CFBundleShortVersionString") },
    } }));
}

void NRGoogleAnalytics::trackEventWithCategory(const std::optional<std::string>& category, const std::optional<std::string>& action,
                                               const std::optional<std::string>& label, std::optional<double> value)
{
    // Keeps the key in the object with null for an absent part; a value of 0 stays 0, distinct
    // from an absent one.
    auto orNull = [](const auto& part) { return part ? Json(*part) : Json(nullptr); };
    sendAction("send", Json::array({ Json {
        { "hitType", "event" },
        { "eventCategory", orNull(category) },
        { "eventAction", orNull(action) },
        { "eventLabel", orNull(label) },
        { "eventValue", orNull(value) },
    } }));
}

void NRGoogleAnalytics::trackEvent(const std::string& name, std::optional<double> value)
{
    if (!dispatch::isMainThread()) {
        // The block holds a strong reference, so the sender lives until it has run;
        // shared_from_this throws when no shared_ptr owns the object.
        dispatch::mainQueue().async([self = shared_from_this(), name, value] { self->trackEvent(name, value); });
        return;
    }
    std::vector<std::string> parts = splitAtBars(name);
    if (parts.size() == 2)
        trackEventWithCategory(parts[0], parts[1], std::nullopt, value);
    else if (parts.size() == 3)
        trackEventWithCategory(parts[0], parts[1], parts[2], value);
}

void NRGoogleAnalytics::trackScreenWithName(const std::string& name)
{
    sendAction("send", Json::array({ "screenview", Json { { "screenName", name } } }));
}

void NRGoogleAnalytics::trackEvent(const std::string& name, std::uint64_t interval, std::uint64_t checkInterval,
                                   std::function<bool()> condition)
{
    // The "this->" is needed because the parameter checkInterval hides the method of the same
    // name.
    this->checkInterval(name, interval, checkInterval, std::move(condition));
}

void NRGoogleAnalytics::checkInterval(const std::string& name, std::uint64_t interval, std::uint64_t checkInterval,
                                      std::function<bool()> condition)
{
    const std::string key = kIntervalKeyPrefix + name;
    const double current = now();
    const double last = defaults().doubleForKey(key);
    // The comparison is strict: with an interval of 60 and a last time of 1000, the event is not
    // due at 1060 but is at 1061.
    if (current - last > static_cast<double>(interval)) {
        // The condition is asked only when the event is due. A refusal leaves the stored time
        // alone, so the next check asks again.
        if (!condition || condition()) {
            trackEvent(name, std::nullopt);
            defaults().setDouble(key, current);
        }
    }
    // The next check is scheduled whether or not anything was sent. Each outside call starts a
    // chain of its own, and chains for one name share the stored time.
    std::weak_ptr<NRGoogleAnalytics> weak = weak_from_this();
    m_environment.schedule(dispatch::Seconds(static_cast<double>(checkInterval)),
                           [weak, name, interval, checkInterval, condition = std::move(condition)] {
        if (auto self = weak.lock())
            self->checkInterval(name, interval, checkInterval, condition);
    });
}

bool NRGoogleAnalytics::currentApplicationIsActive() const
{
    if (m_environment.applicationIsActive)
        return m_environment.applicationIsActive();
    return anyWindowIsActive();
}

NRGoogleAnalytics::Json NRGoogleAnalytics::queuedCommands() const
{
    return Json(m_queue);
}

} // namespace analytics
