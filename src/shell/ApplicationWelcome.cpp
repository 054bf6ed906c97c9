/*
 * Joins the application to the welcome library in both directions. ApplicationWelcome passes the
 * application's requests on to the welcome, about and documentation windows, while two adapters,
 * handed over by installWelcomeServices, carry the welcome window's document and analytics calls
 * back. The documentation window is a shared instance, made either by a delayed task or by the
 * first request to show it.
 */
#include "shell/ApplicationWelcome.h"
#include "shell/AfterFirstRuns.h"

#include "app/NRDocumentController.h"
#include "app/NRDocumentWindowController.h"
#include "welcome/NRDocsWindowController.h"
#include "welcome/Welcome.h"
#include "welcome/WelcomeWindowController.h"

#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"

namespace shell {

namespace {

// The application's document controller as the welcome window uses it.
class ControllerDocuments final : public welcome::WelcomeDocuments {
public:
    std::vector<std::filesystem::path> recentDocumentURLs() override
    {
        // Looked up on each call and never stored, so the adapter can be installed before a
        // controller exists. Until then there are no recent projects.
        auto* controller = app::NRDocumentController::shared();
        return controller ? controller->recentDocumentURLs() : std::vector<std::filesystem::path>();
    }
    void newDocument() override
    {
        // Without a controller the request is dropped silently, whereas the two calls that open a
        // given folder answer with a message.
        if (auto* controller = app::NRDocumentController::shared())
            controller->newDocument();
    }
    void openDocument() override
    {
        if (auto* controller = app::NRDocumentController::shared())
            controller->openDocument();
    }
    void openDocumentWithContentsOfURL(const std::filesystem::path& folder, std::function<void(std::optional<std::string> error)> completion) override
    {
        auto* controller = app::NRDocumentController::shared();
        std::optional<std::string> error;
        // The message shows just the last part of the path: for /projects/Demo it names “Demo”.
        if (!controller)
            error = "No document controller is available.";
        else if (!controller->openDocumentWithContentsOfURL(folder, true))
            error = "The project \u201c" + folder.filename().string() + "\u201d could not be opened.";
        // Runs before this method returns, on success and on failure alike; an empty error means
        // the project opened.
        if (completion)
            completion(error);
    }
    // Here the result is the error itself: nullopt means that the example opened.
    std::optional<std::string> newDocumentWithTemplatePath(const std::filesystem::path& templateFolder) override
    {
        auto* controller = app::NRDocumentController::shared();
        if (!controller)
            return std::string("No document controller is available.");
        if (!controller->newDocumentWithTemplatePath(templateFolder))
            return "The example \u201c" + templateFolder.filename().string() + "\u201d could not be opened.";
        return std::nullopt;
    }
    void showDocumentation() override { welcome::NRDocsWindowController::sharedInstance()->showWindow(nullptr); }
};

// The application's analytics clients as the welcome window reports to them.
class ApplicationWelcomeAnalytics final : public welcome::WelcomeAnalytics {
public:
    // Shares ownership, so the analytics object lives at least as long as this adapter. It must
    // not be null, since the calls below use it unchecked.
    explicit ApplicationWelcomeAnalytics(std::shared_ptr<app::ApplicationAnalytics> analytics) : m_analytics(std::move(analytics)) {}
    void track(const std::string& event, const foundation::Json& properties) override { m_analytics->track(event, properties); }
    void peopleSet(const foundation::Json& properties) override { m_analytics->peopleSet(properties); }
    void peopleSetOnce(const foundation::Json& properties) override { m_analytics->peopleSetOnce(properties); }
    void trackEvent(const std::string& event, std::optional<double> value) override { m_analytics->trackEvent(event, value); }

private:
    std::shared_ptr<app::ApplicationAnalytics> m_analytics;
};

// Answers null unless the controller exists and its window is loaded. Checking isWindowLoaded
// first means that centring the window or asking about its visibility goes no further when there
// is nothing to act on.
appkit::Window* loadedWelcomeWindow()
{
    welcome::WelcomeWindowController* controller = welcome::welcomeWindowController();
    return controller && controller->isWindowLoaded() ? controller->window() : nullptr;
}

} // namespace

void ApplicationWelcome::showWelcomeWindow() { welcome::showWelcomeWindow(); }

void ApplicationWelcome::centerWelcomeWindow()
{
    if (appkit::Window* window = loadedWelcomeWindow())
        window->center();
}

void ApplicationWelcome::closeWelcomeWindow() { welcome::closeWelcomeWindow(); }

bool ApplicationWelcome::isWelcomeWindowVisible() const
{
    appkit::Window* window = loadedWelcomeWindow();
    // A window that was never loaded counts as not visible.
    return window && window->isVisible();
}

bool ApplicationWelcome::shouldShowOnStartup() { return welcome::shouldShowOnStartup(); }

void ApplicationWelcome::sendContactInfoToCompaignMonitorIsPossible() { welcome::retryPendingSignup(); }

void ApplicationWelcome::showAboutWindow() { welcome::showAboutWindow(); }

void ApplicationWelcome::createDocsWindow()
{
    // The documentation's page takes a web process and a page load of its own. Made at once, they
    // would compete with the project windows opened at launch for the machine, so they are made a
    // little later, once those windows have run their programs, still long before anyone is likely
    // to ask for the page. Asking for it earlier (a completion item's documentation link, the Help
    // menu) makes it then.
    auto openDocuments = [] {
        // The addresses serve only as identities to compare with the objects that reports are
        // posted with, so they must be those of the documents, not of their windows. With no
        // controller the list is empty and only the delay counts.
        std::vector<const void*> documents;
        if (auto* controller = app::NRDocumentController::shared())
            for (const auto& window : controller->documents())
                documents.push_back(&window->document());
        return documents;
    };
    // With limits of 5 and 30 seconds, first reports all in by second 3 give second 5, a last one
    // at second 12 gives second 12, and one that never comes gives second 30. The call only
    // fetches the shared instance and shows nothing.
    runAfterFirstRuns(kDocsWindowDelay, kDocsWindowLatest, openDocuments, [] { welcome::NRDocsWindowController::sharedInstance(); });
}

void ApplicationWelcome::showDocsWindow() { welcome::NRDocsWindowController::sharedInstance()->showWindow(nullptr); }

void installWelcomeServices(std::shared_ptr<app::ApplicationAnalytics> analytics)
{
    // The document adapter holds no state, while the analytics pointer is moved into its adapter,
    // which keeps it alive from here on.
    welcome::setDocuments(std::make_shared<ControllerDocuments>());
    welcome::setAnalytics(std::make_shared<ApplicationWelcomeAnalytics>(std::move(analytics)));
}

} // namespace shell
