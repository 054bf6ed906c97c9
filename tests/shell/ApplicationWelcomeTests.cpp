// What the welcome window reaches of the application: the document controller (new, open with its
// outcome, examples as templates, recent projects) and the analytics clients.

#include "shell/ApplicationWelcome.h"

#include "app/NRApplication.h"
#include "app/NRDocumentController.h"
#include "welcome/Welcome.h"

#include "preview/PreviewControllerSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace previewtest;

// Keeps the names of the calls in the order they arrive and drops their payloads, so a test can
// compare one flat list.
struct RecordingAnalytics : app::ApplicationAnalytics {
    std::vector<std::string> calls;
    void track(const std::string& event, const Json&) override { calls.push_back("track " + event); }
    void peopleSet(const Json&) override { calls.push_back("peopleSet"); }
    void peopleSetOnce(const Json&) override { calls.push_back("peopleSetOnce"); }
    void trackEvent(const std::string& event, std::optional<double>) override { calls.push_back("trackEvent " + event); }
};

TEST(ApplicationWelcome, TheWelcomeWindowOpensProjectsThroughTheControllerAndReportsToTheClients)
{
    ScratchFolder scratch;
    foundation::UserDefaults defaults(scratch / "defaults.json");
    app::ApplicationServices services;
    services.defaults = &defaults;
    auto application = std::make_unique<app::NRApplication>(std::move(services));
    app::DocumentPaneFactory noPanes;
    auto& controller = application->documentController();
    // The services have already been moved into the application, so panes and server are set on
    // its controller, before the first document is made.
    controller.environment().panes = &noPanes;
    controller.environment().server = std::make_shared<FakeServer>();
    auto analytics = std::make_shared<RecordingAnalytics>();
    // This fills what `welcome::documents()` and `welcome::analytics()` hand out, so it comes
    // before either is used.
    shell::installWelcomeServices(analytics);
    welcome::WelcomeDocuments& documents = welcome::documents();

    documents.newDocument();
    ASSERT_EQ(controller.documents().size(), 1u);
    EXPECT_FALSE(controller.documents()[0]->document().isSaved());

    fs::path project = scratch / "demo.vorlen";
    app::NRDocument maker;
    // The maker writes the project to disk outside the controller, so the open count stays at 1
    // until the real open below.
    ASSERT_TRUE(maker.createProjectAtPath(project, std::string("layer = new Layer\n")));
    std::vector<std::optional<std::string>> outcomes;
    documents.openDocumentWithContentsOfURL(project, [&](std::optional<std::string> error) { outcomes.push_back(error); });
    documents.openDocumentWithContentsOfURL(scratch / "missing.vorlen", [&](std::optional<std::string> error) { outcomes.push_back(error); });
    // No main loop runs in between, so both completions must have been called before their open
    // calls returned.
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[0].has_value());
    EXPECT_TRUE(outcomes[1].has_value());
    // The untitled document plus the opened project make 2; the failed open adds none.
    EXPECT_EQ(controller.documents().size(), 2u);
    const auto recents = documents.recentDocumentURLs();
    ASSERT_FALSE(recents.empty());
    // Both sides are resolved first, since one folder can be spelled differently through a
    // symbolic link.
    EXPECT_EQ(fs::weakly_canonical(recents.front()), fs::weakly_canonical(project));

    // An example is copied as a new untitled project.
    EXPECT_FALSE(documents.newDocumentWithTemplatePath(project).has_value());
    // The project is already open, yet using it as a template adds a third document.
    EXPECT_EQ(controller.documents().size(), 3u);
    EXPECT_FALSE(controller.documents().back()->document().isSaved());

    welcome::analytics().track("app.welcome.open", Json::object());
    welcome::analytics().trackEvent("app|welcome", std::nullopt);
    welcome::analytics().peopleSet(Json::object());
    EXPECT_EQ(analytics->calls, (std::vector<std::string> { "track app.welcome.open", "trackEvent app|welcome", "peopleSet" }));

    // `open` is a copy, so the loop stays valid if closing a window changes the controller's own
    // list.
    auto open = controller.documents();
    for (const auto& window : open)
        window->window().closeNow();
    // These registrations are global and would outlast the application, which is destroyed when
    // the test ends.
    welcome::setDocuments(nullptr);
    welcome::setAnalytics(nullptr);
    // Work queued by the closing windows runs here, while the application still exists.
    testsupport::drainMainQueue();
}

} // namespace
