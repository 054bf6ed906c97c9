#pragma once
// The application object: the order in which the process comes up (document controller, default
// preferences, analytics, local preview server, welcome window, documentation window, minute
// timer) and goes down (analytics archive, server, preferences), "vorlen://" links, what happens
// when no window is left or the application is reopened, the active-minute counters, the plug-in
// folder, the help pages, the version texts and the user agent.
//
// It reaches the analytics clients, the preview server, the welcome windows and the desktop only
// through the interfaces it is given, so that the program gives it the real ones and tests fakes.

#include "app/ApplicationAnalytics.h"
#include "app/ApplicationPlatform.h"
#include "app/ApplicationServer.h"
#include "app/document/DocumentAnalytics.h"
#include "app/WelcomeServices.h"

#include "platform/dispatch/Timer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class NRDocumentController;

struct ApplicationServices {
    std::shared_ptr<ApplicationAnalytics> analytics = std::make_shared<ApplicationAnalytics>();
    std::shared_ptr<ApplicationServer> server;
    std::shared_ptr<WelcomeServices> welcome = std::make_shared<WelcomeServices>();
    std::shared_ptr<ApplicationPlatform> platform = std::make_shared<ApplicationPlatform>();
    // Null: the standard defaults.
    foundation::UserDefaults* defaults = nullptr;
    foundation::Bundle bundle = foundation::Bundle::main();
    // The web engine's version ("2.42.5").
    std::function<std::string()> webEngineVersion = [] { return std::string(); };
    // Runs the download-id program and answers what it printed, trimmed.
    std::function<std::string()> downloadIdProgram;
    // Opens a "vorlen://" link (the link opener of the last link replaces the previous one).
    std::function<void(const std::string& link)> openVorlenLink;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    // The address of the product's web site the help pages are under; empty: the one Info.json
    // names under "VorlenHelpHost", which is empty by default (no help pages).
    std::string helpHost;
};

class NRApplication {
public:
    static constexpr const char* kWillResignActiveNotification = "NRApplicationWillResignActiveNotifcation";
    static constexpr const char* kMixpanelToken = "5c0e7a9d31b24f68a0d2e4c6b8f13579";
    static constexpr const char* kSiteId = "UA-58203146-7";
    static constexpr std::chrono::seconds kMinuteInterval { 60 };

    // Makes the shared document controller; the one application of the process is `shared()`.
    explicit NRApplication(ApplicationServices services);
    ~NRApplication();
    NRApplication(const NRApplication&) = delete;
    NRApplication& operator=(const NRApplication&) = delete;

    static NRApplication* shared();

    NRDocumentController& documentController() { return *m_documentController; }
    const ApplicationServices& services() const { return m_services; }
    foundation::UserDefaults& defaults() const;
    // The document side of the analytics clients.
    std::shared_ptr<DocumentAnalytics> documentAnalytics() const { return m_documentAnalytics; }

    // --- Launch and termination, in the order the program calls them.
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    std::chrono::system_clock::time_point launchDate() const { return m_launchDate; }

    // --- Activation and reopening.
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    // Shows the welcome window instead of an untitled project; answers false.
    bool applicationShouldOpenUntitledFile();
    // With no visible window shows the welcome window; answers false.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool isFrontmost() const { return m_services.platform->isFrontmost(); }

    // --- Desktop notifications: always shown; activating one with a "url" opens it.
    bool shouldPresentNotification() const { return true; }
    void didActivateNotification(const std::string& identifier, const foundation::Json& userInfo);

    // A link handed to the application; only "vorlen://" links are opened.
    void handleURLEvent(const std::string& link);

    // --- Windows.
    void orderFrontStandardAboutPanel() { m_services.welcome->showAboutWindow(); }
    void showWelcomeWindow();
    void disableDocumentRestoration() { m_shouldCloseRestoredDocuments = true; }
    bool shouldCloseRestoredDocuments() const { return m_shouldCloseRestoredDocuments; }

    // --- Plug-ins and help.
    // $XDG_DATA_HOME/"Vorlen Davuve"/"Snippets", seeded from the resource folder "UserSnippets"
    // when nothing is there; failures are logged and the path is answered anyway.
    std::filesystem::path pluginsPath();
    void showPluginsPath();
    void showHelpCoffeeScript() { openHelpPage("/learn/coffeescript"); }
    void showHelpVorlen() { openHelpPage("/learn"); }
    void showHelpVorlenApi() { openHelpPage("/docs"); }
    void showEmailSignup() { openHelpPage("/subscribe"); }
    void openURL(const std::string& url, bool inBackground) { m_services.platform->openURL(url, inBackground); }
    // The help page at `path` on the configured web site ("VorlenHelpHost"; "https://" is added
    // to a host without a scheme); empty when no site is configured, and nothing is opened then.
    std::string helpPageURL(const std::string& path) const;
    // Whether a help web site is configured: the help commands are enabled only then.
    bool hasHelpPages() const;

    // --- Analytics.
    // Runs `block` unless "NRRunOnce.KEY" is set; sets it when the block answers true.
    void runOnceForKey(const std::string& key, const std::function<bool()>& block);
    void handleMinuteInterval();
    void track(const std::string& event, const foundation::Json& properties);
    std::string getDownloadId();
    static bool looksLikeValidMixpanelId(const std::string& id);

    // --- Versions.
    std::string osVersion() const;
    std::string appVersion() const;
    std::string webkitVersion() const;
    std::string getUserAgent() const;

    // The steps of launch, callable alone for tests.
    void setUpDefaults();
    void setUpMetrics();
    void setUpWelcomeWindow();

private:
    void openHelpPage(const std::string& path);

    ApplicationServices m_services;
    std::unique_ptr<NRDocumentController> m_documentController;
    std::shared_ptr<DocumentAnalytics> m_documentAnalytics;
    std::chrono::system_clock::time_point m_launchDate;
    std::shared_ptr<dispatch::Timer> m_minuteIntervalTimer;
    bool m_shouldCloseRestoredDocuments = false;
    bool m_metricsSetUp = false;
    mutable std::optional<std::string> m_webkitVersion;
};

} // namespace app
