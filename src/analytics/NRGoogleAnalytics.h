#pragma once
// The page-based analytics sender. It loads the analytics page into an off-screen web view; the
// page provides the command function "ga", and every report becomes one call of it, evaluated in
// the page. Commands made before the page has loaded wait in a queue (the newest 1000) and run, in
// order, right after "create" and "set" once it has. A load that fails is tried again after a
// growing pause. Only the page's main frame counts.
//
// Interval events are sent at most once per interval: the last sending time is kept in the user
// defaults under "NRGoogleAnalytics|<name>", and the check repeats on the main queue for the life
// of the sender.
//
// Events are named "category|action" or "category|action|label"; any other name sends nothing.
// Main thread only, except `trackEvent` (the transpiler's reports), which moves to the main queue.

#include "engine/EventTracker.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Json.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace foundation { class UserDefaults; }
namespace webkit { class WebEngine; class WebView; }

namespace analytics {

class NRGoogleAnalytics final : public engine::EventTracker, public std::enable_shared_from_this<NRGoogleAnalytics> {
public:
    using Json = foundation::Json;

    // What the sender runs on. `standard()` uses the application's defaults, the page address of the
    // settings, the system clock, the main queue and the installed web engine.
    struct Environment {
        // The standard defaults when null.
        foundation::UserDefaults* defaults = nullptr;
        // The full address of the analytics page; empty: no page is ever loaded.
        std::string pageURL;
        // Seconds since 1970.
        std::function<double()> now;
        // Runs a block on the main thread after a delay.
        std::function<void(dispatch::Seconds, std::function<void()>)> schedule;
        // Makes the engine of the off-screen view; `webkit::makeWebEngine` when empty.
        std::function<std::unique_ptr<webkit::WebEngine>()> makeEngine;
        // Whether this application is the active one; one of its windows has the focus when empty.
        std::function<bool()> applicationIsActive;
        // The pause before the first retry of a failed load; it doubles up to the maximum.
        dispatch::Seconds firstRetryDelay { 5.0 };
        dispatch::Seconds maximumRetryDelay { 600.0 };
        // Starts disabled (the data-collection switch was found on).
        bool startDisabled = false;

        static Environment standard();
    };

    static constexpr size_t kMaximumQueuedCommands = 1000;
    static constexpr const char* kIntervalKeyPrefix = "NRGoogleAnalytics|";

    static std::shared_ptr<NRGoogleAnalytics> sharedInstance();
    explicit NRGoogleAnalytics(Environment environment = Environment::standard());
    ~NRGoogleAnalytics() override;

    void configureWithSiteId(const std::string& siteId);
    // Loads the page again when enabled and configured.
    void reload();

    // The one path of every command: run at once when the page is ready, else queued.
    void callMethod(const std::string& method, const Json& arguments);
    void sendAction(const std::string& command, const Json& arguments);
    void sendAppInfo();
    void trackEventWithCategory(const std::optional<std::string>& category, const std::optional<std::string>& action,
                                const std::optional<std::string>& label, std::optional<double> value);
    // "category|action" or "category|action|label"; other names are dropped.
    void trackEvent(const std::string& name, std::optional<double> value) override;
    void trackScreenWithName(const std::string& name);
    // Sends `name` when more than `interval` seconds have passed since it was last sent (and the
    // condition, when given, answers true), then checks again every `checkInterval` seconds.
    void trackEvent(const std::string& name, std::uint64_t interval, std::uint64_t checkInterval,
                    std::function<bool()> condition = {});
    bool currentApplicationIsActive() const;
    // Replaces how `currentApplicationIsActive` answers (the application's own activation state).
    void setApplicationIsActive(std::function<bool()> isActive) { m_environment.applicationIsActive = std::move(isActive); }

    bool debug() const { return m_debug; }
    void setDebug(bool debug) { m_debug = debug; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    bool webViewReady() const { return m_webViewReady; }
    // The commands waiting for the page, each [method, arguments].
    Json queuedCommands() const;
    // The off-screen view; null until a page was first requested.
    webkit::WebView* webView() const { return m_webView.get(); }

private:
    void loadPage();
    void pageLoadEnded(bool finished);
    void pageDidFinishLoading();
    void pageDidFailLoading();
    void checkInterval(const std::string& name, std::uint64_t interval, std::uint64_t checkInterval,
                       std::function<bool()> condition);
    foundation::UserDefaults& defaults() const;
    double now() const;

    Environment m_environment;
    std::unique_ptr<webkit::WebView> m_webView;
    std::string m_siteId;
    std::deque<Json> m_queue;
    bool m_webViewReady = false;
    bool m_debug = false;
    bool m_enabled = true;
    // Page requests and load ends, so that the end of a superseded load is ignored.
    unsigned m_loadsRequested = 0;
    unsigned m_loadsEnded = 0;
    dispatch::Seconds m_retryDelay { 0.0 };
};

} // namespace analytics
