/*
 * Brings the application up and down and links its injected services: preferences, usage
 * analytics, preview server, welcome windows and desktop. Launch loads the default preferences
 * first, because the analytics step reads the opt-out from them; then come analytics, server and
 * welcome window, and last a repeating timer that counts frontmost minutes. Most methods are thin
 * and pass straight to one service, while the preference store also carries state between
 * launches, such as the download id, the run-once flags and the minute counters. Termination
 * announces itself, stops the server, waits for child processes and then saves the preferences.
 */
#include "app/NRApplication.h"

#include "analytics/DataCollectionSwitch.h"
#include "app/process/ApplicationTermination.h"
#include "app/process/BoundedChild.h"
#include "app/process/CSTaskManager.h"
#include "app/document/NRDocument.h"
#include "app/NRDocumentController.h"
#include "app/SystemVersions.h"

#include "platform/appkit/ApplicationActivation.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/LaunchTrace.h"
#include "platform/foundation/NotificationCenter.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace app {

namespace {

// Not owned: the constructor points it at the new object and the destructor clears it, so
// `shared()` answers null before and after the application's life.
NRApplication* g_sharedApplication = nullptr;

// The document's usage events go to the usage client.
class ForwardingDocumentAnalytics final : public DocumentAnalytics {
public:
    // Shares ownership of the client, so a holder of `documentAnalytics()` can still report after
    // the application object is gone.
    explicit ForwardingDocumentAnalytics(std::shared_ptr<ApplicationAnalytics> analytics) : m_analytics(std::move(analytics)) {}
    void track(const std::string& event, const foundation::Json& properties) override { m_analytics->track(event, properties); }
    void increment(const std::string& property, double by) override { m_analytics->peopleIncrement(property, by); }
    void trackEvent(const std::string& event, std::optional<double> value) override { m_analytics->trackEvent(event, value); }

private:
    std::shared_ptr<ApplicationAnalytics> m_analytics;
};

// Narrows a half-open range from both ends: "  ab\n" gives begin 2 and end 4, hence "ab". Text of
// nothing but white space leaves begin equal to end and gives an empty string.
std::string trimmed(const std::string& text)
{
    // The `unsigned char` parameter matters: `std::isspace` is undefined for negative values,
    // which bytes of UTF-8 text can be where `char` is signed.
    auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Formats in UTC, as the literal "Z" promises; the epoch gives "1970-01-01T00:00:00Z". Fractions
// of a second are not written.
std::string isoDate(std::chrono::system_clock::time_point moment)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace

NRApplication* NRApplication::shared() { return g_sharedApplication; }

NRApplication::NRApplication(ApplicationServices services)
    : m_services(std::move(services))
{
    // A caller may pass null for these three, and the default objects made here let the other
    // methods use them unchecked. The server has no such stand-by and is tested for null at each
    // use.
    if (!m_services.analytics)
        m_services.analytics = std::make_shared<ApplicationAnalytics>();
    if (!m_services.welcome)
        m_services.welcome = std::make_shared<WelcomeServices>();
    if (!m_services.platform)
        m_services.platform = std::make_shared<ApplicationPlatform>();
    m_documentAnalytics = std::make_shared<ForwardingDocumentAnalytics>(m_services.analytics);
    g_sharedApplication = this;
    // Comes last because the controller receives `*this`: the services, the document analytics and
    // `shared()` are all in place by then.
    m_documentController = std::make_unique<NRDocumentController>(*this);
    // Analytics are set up once, after the default preferences (applicationDidFinishLaunching),
    // so that an opt-out in the information dictionary holds from the very first launch.
}

NRApplication::~NRApplication()
{
    // The timer's callback holds a bare `this`, so it has to be stopped before the object goes.
    if (m_minuteIntervalTimer)
        m_minuteIntervalTimer->invalidate();
    // Destroyed by hand while `shared()` still answers this object, and before the other members
    // go.
    m_documentController.reset();
    // A later instance may have taken the global over; its pointer must survive the end of this
    // one.
    if (g_sharedApplication == this)
        g_sharedApplication = nullptr;
}

// A store that was passed in is borrowed, not owned, and must outlive the application.
foundation::UserDefaults& NRApplication::defaults() const
{
    return m_services.defaults ? *m_services.defaults : foundation::UserDefaults::standard();
}

void NRApplication::applicationWillFinishLaunching()
{
    m_launchDate = m_services.now();
    setApplicationLaunchDate(m_launchDate);
}

// The order matters: `setUpMetrics` decides on data collection from preferences that
// `setUpDefaults` registers, and it must have run before anything later reports an event. The
// timer starts last, so its first tick, a minute on, finds every step done.
void NRApplication::applicationDidFinishLaunching()
{
    setUpDefaults();
    setUpMetrics();
    foundation::launchMark("metrics set up");
    setUpWelcomeWindow();
    foundation::launchMark("welcome set up");
    m_services.welcome->createDocsWindow();
    foundation::launchMark("docs window made");
    m_minuteIntervalTimer = dispatch::Timer::scheduled(kMinuteInterval, true, [this](dispatch::Timer&) { handleMinuteInterval(); });
}

void NRApplication::applicationWillTerminate()
{
    m_services.analytics->applicationWillTerminate();
    // The owners of helper programs stop them; the server's stop below runs the main loop, in
    // which their graces pass, and what is left of them after it is waited for, bounded.
    foundation::NotificationCenter::defaultCenter().post(NRApplicationWillTerminateNotification, nullptr);
    if (m_services.server)
        m_services.server->stop();
    CSTaskManager::waitForStoppingChildren(CSTaskManager::kStopGrace + std::chrono::seconds(2));
    // Saved last, so that preferences changed by observers of the notification or during the
    // server's stop are written too.
    defaults().synchronize();
}

void NRApplication::applicationDidBecomeActive()
{
    m_services.analytics->applicationDidBecomeActive();
    foundation::NotificationCenter::defaultCenter().post(appkit::ApplicationDidBecomeActiveNotification, nullptr);
}

void NRApplication::applicationWillResignActive()
{
    m_services.analytics->applicationWillResignActive();
    foundation::NotificationCenter::defaultCenter().post(kWillResignActiveNotification, nullptr);
    foundation::NotificationCenter::defaultCenter().post(appkit::ApplicationWillResignActiveNotification, nullptr);
}

bool NRApplication::applicationShouldOpenUntitledFile()
{
    showWelcomeWindow();
    return false;
}

bool NRApplication::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        showWelcomeWindow();
    return false;
}

void NRApplication::didActivateNotification(const std::string& identifier, const foundation::Json& userInfo)
{
    if (!userInfo.is_object())
        return;
    auto url = userInfo.find("url");
    if (url == userInfo.end() || !url->is_string())
        return;
    openURL(url->get<std::string>(), false);
    // Reached only when a string "url" was found and handed on; a notification without one is not
    // withdrawn here.
    m_services.platform->withdrawNotification(identifier);
}

void NRApplication::handleURLEvent(const std::string& link)
{
    if (link.rfind("vorlen://", 0) != 0)
        return;
    if (m_services.openVorlenLink)
        m_services.openVorlenLink(link);
}

void NRApplication::showWelcomeWindow() { m_services.welcome->showWelcomeWindow(); }

std::filesystem::path NRApplication::pluginsPath()
{
    std::filesystem::path folder = std::filesystem::path(g_get_user_data_dir()) / foundation::UserDefaults::kApplicationFolderName;
    std::filesystem::path path = folder / "Snippets";
    std::error_code error;
    // `symlink_status` does not follow links, so even a dangling link counts as present and is
    // left alone. A status that can't be read is not `not_found` either, and nothing is seeded
    // then.
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found)
        return path;
    if (!foundation::FileManager::createDirectory(folder, true, error)) {
        std::fprintf(stderr, "Plugin path error: %s\n", error.message().c_str());
        return path;
    }
    auto seed = m_services.bundle.pathForResource("UserSnippets", "");
    if (!seed) {
        std::fprintf(stderr, "Plugin path error: the resource folder \"UserSnippets\" is missing\n");
        return path;
    }
    if (!foundation::FileManager::copyItem(*seed, path, error))
        std::fprintf(stderr, "Plugin path error: %s\n", error.message().c_str());
    return path;
}

void NRApplication::showPluginsPath() { m_services.platform->openFolder(pluginsPath()); }

std::string NRApplication::helpPageURL(const std::string& path) const
{
    std::string host = m_services.helpHost;
    if (host.empty())
        host = m_services.bundle.infoString("VorlenHelpHost");
    // The paths passed in begin with a slash, so trailing ones are dropped to avoid a double
    // slash: host "h/" and path "/learn" join as "h/learn".
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    // No web site is configured: there is no page to open.
    if (host.empty())
        return {};
    if (host.find("://") == std::string::npos)
        host = "https://" + host;
    return host + path;
}

bool NRApplication::hasHelpPages() const { return !helpPageURL("").empty(); }

void NRApplication::openHelpPage(const std::string& path)
{
    const std::string url = helpPageURL(path);
    if (url.empty()) {
        std::fprintf(stderr, "No web site is configured for the help page %s\n", path.c_str());
        return;
    }
    openURL(url, false);
}

// The flag is written only after the block has answered true. A block that answers false, or
// throws, is therefore tried again at the next call with the same key.
void NRApplication::runOnceForKey(const std::string& key, const std::function<bool()>& block)
{
    std::string name = "NRRunOnce." + key;
    if (defaults().boolForKey(name))
        return;
    if (block())
        defaults().setBool(name, true);
}

void NRApplication::handleMinuteInterval()
{
    auto& store = defaults();
    // Registered defaults make the counters read 0 until a value is stored. Stored values carry on
    // across launches, so these are totals and not minutes of the current session.
    store.registerDefaults({ { "NRIntervalMinutesActive", 0 }, { "NRIntervalMinutesActive10", 0 }, { "NRIntervalMinutesActive60", 0 } });
    int64_t minutes = store.integerForKey("NRIntervalMinutesActive");
    int64_t tens = store.integerForKey("NRIntervalMinutesActive10");
    int64_t hours = store.integerForKey("NRIntervalMinutesActive60");
    if (isFrontmost())
        ++minutes;
    if (minutes > 10 && double(minutes) / 10.0 > double(tens)) {
        ++tens;
        m_services.analytics->track("app.interval.10minute.active", foundation::Json::object());
        m_services.analytics->peopleSet({ { "Active Minutes", minutes } });
    }
    if (minutes > 60 && double(minutes) / 60.0 > double(hours)) {
        ++hours;
        m_services.analytics->track("app.interval.hour.active", foundation::Json::object());
        m_services.analytics->peopleSet({ { "Active Hours", hours } });
    }
    store.setInteger("NRIntervalMinutesActive", minutes);
    store.setInteger("NRIntervalMinutesActive10", tens);
    store.setInteger("NRIntervalMinutesActive60", hours);
}

void NRApplication::track(const std::string& event, const foundation::Json& properties) { m_services.analytics->track(event, properties); }

std::string NRApplication::getDownloadId()
{
    // A supplied function replaces the bundled script altogether. In both cases the text is only
    // trimmed here; `setUpMetrics` judges whether it can serve as an id.
    if (m_services.downloadIdProgram)
        return trimmed(m_services.downloadIdProgram());
    auto script = m_services.bundle.pathForResource("mpid", "py", "python");
    if (!script)
        return {};
    // It runs once, on the first launch, and the launch waits for it: the bound only ends a
    // program that hangs, and is wide enough for an interpreter that starts slowly on a busy
    // machine (two seconds were not).
    BoundedChildResult result = runBoundedChild({ "python3", script->string() },
                                                { { "PYTHONUNBUFFERED", "1" }, { "PYTHONDONTWRITEBYTECODE", "1" } },
                                                std::chrono::seconds(10));
    return trimmed(result.output);
}

// Weeds out program output that is no id: error messages, Python tracebacks and anything with a
// brace, whatever the letter case. What remains needs a length of 5 to 100, both included, and no
// white space at either end, so "abcd" is refused and "abcde" passes. The length is taken after
// `fromUtf8`, not in bytes.
bool NRApplication::looksLikeValidMixpanelId(const std::string& id)
{
    std::string lower = id;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("error") != std::string::npos || lower.find("traceback") != std::string::npos || lower.find('{') != std::string::npos)
        return false;
    size_t length = foundation::fromUtf8(id).length();
    return length >= 5 && length <= 100 && trimmed(id) == id;
}

std::string NRApplication::osVersion() const { return operatingSystemVersion(); }

std::string NRApplication::appVersion() const { return m_services.bundle.infoString("CFBundleShortVersionString"); }

std::string NRApplication::webkitVersion() const
{
    // Asked for once and kept, even when the answer is empty; the member is mutable for that
    // reason.
    if (!m_webkitVersion)
        m_webkitVersion = m_services.webEngineVersion ? m_services.webEngineVersion() : std::string();
    return *m_webkitVersion;
}

std::string NRApplication::getUserAgent() const { return userAgent(machineArchitecture(), osVersion(), webkitVersion(), appVersion()); }

void NRApplication::setUpDefaults()
{
    auto& store = defaults();
    if (auto preferences = m_services.bundle.pathForResource("DefaultPreferences", "json"))
        store.registerDefaultsFromFile(*preferences);
    bool disabled = analytics::dataCollectionDisabledInBundle(m_services.bundle);
    // An opt-out in the bundle is stored as a set value, not just a default, so it replaces
    // whatever the user's preferences held. Without it only the default below is registered, and a
    // stored choice stands.
    if (disabled) {
        store.setBool(analytics::kDataCollectionDisabledKey, true);
        store.synchronize();
    }
    store.registerDefaults({ { analytics::kDataCollectionDisabledKey, disabled } });
}

void NRApplication::setUpMetrics()
{
    if (m_metricsSetUp)
        return;
    // Set before the opt-out check, so a run that ends there counts too: changing the preference
    // later and calling again does nothing in this process.
    m_metricsSetUp = true;
    auto& analytics = *m_services.analytics;
    auto& store = defaults();
    if (analytics::dataCollectionDisabled(store, m_services.bundle)) {
        analytics.setSiteAnalyticsEnabled(false);
        std::fprintf(stderr, "Data collection disabled\n");
        return;
    }
    analytics.configureWithSiteId(kSiteId);
    // Captures a copy of the shared pointer rather than the local reference, since the callback is
    // handed over and may be called after this method returns.
    auto active = [analytics = m_services.analytics] { return analytics->currentApplicationIsActive(); };
    analytics.trackIntervalEvent("interval|daily", 86400, 3600, nullptr);
    analytics.trackIntervalEvent("interval|weekly", 604800, 86400, nullptr);
    analytics.trackIntervalEvent("interval|monthly", 18144000, 604800, nullptr);
    analytics.trackIntervalEvent("interval.foreground|hour", 3600, 600, active);
    analytics.trackEvent("app|start", std::nullopt);

    analytics.createUsageClient(kMixpanelToken);

    // Identity: the stored download id, else a fresh one from the program, else the client's own.
    std::string candidate;
    bool connected = false;
    std::optional<std::string> stored = store.stringForKey("NRMixPanelDownloadId");
    if (stored && looksLikeValidMixpanelId(*stored)) {
        candidate = *stored;
        connected = true;
    } else {
        // A bad answer such as "Traceback ..." is not stored, so the program is asked again at the
        // next launch. Being non-empty, it skips the `distinctId` step and is caught by the second
        // validity check, which takes the default id.
        candidate = getDownloadId();
        if (looksLikeValidMixpanelId(candidate)) {
            store.setString("NRMixPanelDownloadId", candidate);
            store.synchronize();
            connected = true;
        }
    }
    if (candidate.empty()) {
        candidate = analytics.distinctId();
        connected = false;
    }
    if (!looksLikeValidMixpanelId(candidate)) {
        candidate = analytics.defaultDistinctId();
        connected = false;
    }
    // Precedes the people calls, which describe the identity settled here.
    analytics.identify(trimmed(candidate));

    analytics.peopleSet({ { "User Agent", getUserAgent() }, { "Launched", true } });
    analytics.peopleSetOnce({ { "First Launch", isoDate(m_services.now()) } });
    analytics.peopleIncrement("Launches", 1);
    // Registered ahead of the launch events below so that those carry these properties.
    analytics.registerSuperProperties({ { "OS Version", osVersion() },
                                        { "App Version", appVersion() },
                                        { "WebKit Version", webkitVersion() },
                                        { "Identifier", m_services.bundle.infoString("CFBundleIdentifier") },
                                        { "App Mixpanel Connected", connected } });
    // The block runs inside this call, so capturing the local reference is fine.
    runOnceForKey("firstlaunch", [&analytics] {
        analytics.track("app.launch.first", foundation::Json::object());
        analytics.trackEvent("app.launch.first", std::nullopt);
        return true;
    });
    analytics.track("app.launch", foundation::Json::object());
    analytics.trackEvent("app.launch", std::nullopt);
}

void NRApplication::setUpWelcomeWindow()
{
    if (m_services.server)
        m_services.server->start();
    auto& store = defaults();
    // The key is absent until the window has been shown this way once. It is stored and
    // synchronized before the window opens, so a crash while showing it does not bring it back at
    // the next launch.
    if (m_services.welcome->shouldShowOnStartup() && !store.objectForKey("FirstTimeWelcomeWindowCloseOpenDocumentsAndShowYouNew")) {
        store.setBool("FirstTimeWelcomeWindowCloseOpenDocumentsAndShowYouNew", true);
        store.synchronize();
        disableDocumentRestoration();
        showWelcomeWindow();
        m_services.welcome->centerWelcomeWindow();
    }
    m_services.welcome->sendContactInfoToCompaignMonitorIsPossible();
}

} // namespace app
