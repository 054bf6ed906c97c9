// The document controller: new projects (from the template or an example's folder), opening a
// folder once, the recent projects, and the welcome window closed by opening and brought back when
// the last project window closes or an open panel leaves no project.

#include "app/NRApplication.h"
#include "app/NRDocumentController.h"

#include "DocumentFakes.h"
#include "support/Waiting.h"

#include "platform/appkit/FilePanel.h"

#include <gtest/gtest.h>

namespace {

using namespace apptest;

// Counts how often the welcome window is shown and closed. The answer about start-up can be
// switched, because it decides whether closing the last project brings the window back.
struct CountingWelcome : app::WelcomeServices {
    int shown = 0;
    int closed = 0;
    bool showOnStartup = true;
    void showWelcomeWindow() override { ++shown; }
    void closeWelcomeWindow() override { ++closed; }
    bool shouldShowOnStartup() override { return showOnStartup; }
};

// An application whose documents use panes and defaults held by the fixture. Both are passed as
// raw pointers, so the application is declared last and is destroyed before them.
struct ControllerFixture {
    ScratchFolder scratch;
    std::unique_ptr<foundation::UserDefaults> defaults = std::make_unique<foundation::UserDefaults>(scratch / "defaults.json");
    std::shared_ptr<CountingWelcome> welcome = std::make_shared<CountingWelcome>();
    app::DocumentPaneFactory panes;
    std::unique_ptr<app::NRApplication> application;

    ControllerFixture()
    {
        app::ApplicationServices services;
        services.welcome = welcome;
        services.defaults = defaults.get();
        application = std::make_unique<app::NRApplication>(std::move(services));
        // The panes are handed over after construction, through the controller's environment, so
        // they have to be set again for each new application.
        controller().environment().panes = &panes;
    }
    // Fetched from the application on each call, so it stays right when a test replaces the
    // application.
    app::NRDocumentController& controller() { return application->documentController(); }
};

TEST(NRDocumentController, NewProjectsComeFromTheTemplateOrAnExamplesFolder)
{
    ControllerFixture fixture;
    auto untitled = fixture.controller().newDocument();
    EXPECT_FALSE(untitled->document().isSaved());
    EXPECT_TRUE(fs::exists(untitled->document().temporaryPath() / "app.coffee"));

    fs::path example = fixture.scratch / "Example.vorlen";
    makeProject(example);
    // A text that differs from the template's, so the new project shows which of the two it was
    // made from.
    writeText(example / "app.coffee", "# the example\n");
    auto fromExample = fixture.controller().newDocumentWithTemplatePath(example);
    // Unsaved although it came from a folder: the content is copied to a temporary project, and
    // the example is not the document's own file.
    EXPECT_FALSE(fromExample->document().isSaved());
    EXPECT_EQ(readText(fromExample->document().temporaryPath() / "app.coffee"), "# the example\n");
    EXPECT_TRUE(fromExample->window().isVisible());
    EXPECT_EQ(fixture.controller().documents().size(), 2u);
    // Each of the two new projects closed the welcome window once.
    EXPECT_EQ(fixture.welcome->closed, 2);

    // A copy of the list, because closing a window takes its document out of the controller's own
    // list while the loop is running.
    auto open = fixture.controller().documents();
    for (const auto& document : open)
        document->window().closeNow();
    EXPECT_TRUE(fixture.controller().documents().empty());
}

TEST(NRDocumentController, AFolderOpensOnceAndBecomesTheMostRecentProject)
{
    ControllerFixture fixture;
    fs::path first = makeProject(fixture.scratch / "first.vorlen");
    fs::path second = makeProject(fixture.scratch / "second.vorlen");
    auto opened = fixture.controller().openDocumentWithContentsOfURL(first, true);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->window().title(), "first");
    // The same folder written with an extra "." is recognised, and the document already open is
    // returned instead of a second one.
    EXPECT_EQ(fixture.controller().openDocumentWithContentsOfURL(fixture.scratch / "." / "first.vorlen", true), opened);
    ASSERT_TRUE(fixture.controller().openDocumentWithContentsOfURL(second, true));
    // A folder that is not there gives no document, and it does not enter the recent projects
    // checked next.
    EXPECT_FALSE(fixture.controller().openDocumentWithContentsOfURL(fixture.scratch / "missing.vorlen", true));
    // The newest comes first, and "first" is listed once although it was opened twice.
    EXPECT_EQ(fixture.controller().recentDocumentURLs(), (std::vector<fs::path> { second, first }));
    EXPECT_EQ(fixture.controller().documents().size(), 2u);

    // Closing the last project window brings the welcome window back, when it shows at start-up.
    opened->window().closeNow();
    // The second project is still open, so the welcome window stays away.
    EXPECT_EQ(fixture.welcome->shown, 0);
    // Closing a project also makes it the most recent: the list began with second before and
    // begins with first now.
    EXPECT_EQ(fixture.controller().recentDocumentURLs().front(), first);
    fixture.controller().documents().front()->window().closeNow();
    EXPECT_EQ(fixture.welcome->shown, 1);
    EXPECT_TRUE(fixture.controller().documents().empty());
}

// A desktop that keeps its own list of recent projects.
struct DesktopWithRecents : app::ApplicationPlatform {
    std::vector<fs::path> list;
    std::optional<std::vector<fs::path>> recentDocuments() const override { return list; }
    // Puts the folder at the front and answers true, which tells the caller that the desktop has
    // taken it.
    bool noteRecentDocument(const fs::path& folder) override
    {
        list.insert(list.begin(), folder);
        return true;
    }
};

TEST(NRDocumentController, TheDesktopsListOfRecentProjectsIsTheOneReadAndNoted)
{
    ControllerFixture fixture;
    auto desktop = std::make_shared<DesktopWithRecents>();
    fs::path listedElsewhere = fixture.scratch / "elsewhere.vorlen";
    desktop->list = { listedElsewhere };
    app::ApplicationServices services;
    services.welcome = fixture.welcome;
    services.defaults = fixture.defaults.get();
    services.platform = desktop;
    // Replaces the fixture's application with one that has the desktop; the welcome fake and the
    // defaults are the same objects as before.
    fixture.application = std::make_unique<app::NRApplication>(std::move(services));
    fixture.controller().environment().panes = &fixture.panes;

    fs::path project = makeProject(fixture.scratch / "project.vorlen");
    auto opened = fixture.controller().openDocumentWithContentsOfURL(project, true);
    ASSERT_TRUE(opened);
    // The opened project stands in front of the entry the desktop already had, so the list is both
    // read from there and added to there.
    EXPECT_EQ(fixture.controller().recentDocumentURLs(), (std::vector<fs::path> { project, listedElsewhere }));
    // Nothing goes to the application's own list meanwhile.
    EXPECT_FALSE(fixture.defaults->objectForKey(app::NRDocumentController::kRecentDocumentsKey));
    opened->window().closeNow();
}

TEST(NRDocumentController, ACancelledOpenPanelBringsTheWelcomeWindowBack)
{
    ControllerFixture fixture;
    // Switched off to show that a cancelled panel brings the window back whatever this setting
    // says.
    fixture.welcome->showOnStartup = false;
    // The presenter refers to this variable, so one presenter serves both rounds: empty means
    // cancelled, a path means chosen.
    std::optional<fs::path> answer;
    appkit::setFilePanelPresenter([&](appkit::Window*, const appkit::FilePanelOptions& options, appkit::FilePanelHooks,
                                      appkit::FilePanelCompletion done) {
        EXPECT_EQ(options.mode, appkit::FilePanelOptions::Mode::OpenFolder);
        // Answers later from the main queue, after openDocument() has returned, and carries its
        // own copy of the answer.
        dispatch::mainQueue().async([done, answer] { done(answer); });
        return std::shared_ptr<appkit::FilePanelSession>();
    });
    fixture.controller().openDocument();
    // Draining the queue delivers the panel's answer; only then is the loop run past the moment at
    // which the controller looks whether a project is open.
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(app::NRDocumentController::kOpenPanelWelcomeCheck));
    EXPECT_EQ(fixture.welcome->shown, 1);

    answer = makeProject(fixture.scratch / "chosen.vorlen");
    fixture.controller().openDocument();
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(app::NRDocumentController::kOpenPanelWelcomeCheck));
    // Still 1 from the first round: a project was opened, so the check leaves the welcome window
    // alone.
    EXPECT_EQ(fixture.welcome->shown, 1);
    ASSERT_EQ(fixture.controller().documents().size(), 1u);
    // Not shown at start-up: closing the last window leaves the welcome window alone.
    fixture.controller().documents().front()->window().closeNow();
    EXPECT_EQ(fixture.welcome->shown, 1);
    // The presenter is set for the whole process and refers to locals of this test, so it must be
    // removed before they go.
    appkit::setFilePanelPresenter(nullptr);
}

// Links open projects through the controller: a downloaded folder in a shown window of its own
// (an unreadable one in none), and a gist's new untitled project whose editor gets the text as
// soon as the window exists; without an editor pane there is nowhere to put it.
TEST(NRDocumentController, LinkedProjectsOpenThroughItAsTheLinkOpener)
{
    ControllerFixture fixture;
    // Used through the interface, so these calls take the link opener's versions, which need no
    // argument for showing the window.
    app::DocumentOpener& opener = fixture.controller();
    fs::path project = makeProject(fixture.scratch / "demo.vorlen");
    opener.openDocumentWithContentsOfURL(project);
    ASSERT_EQ(fixture.controller().documents().size(), 1u);
    EXPECT_TRUE(fixture.controller().documents()[0]->window().isVisible());
    opener.openDocumentWithContentsOfURL(fixture.scratch / "missing.vorlen");
    EXPECT_EQ(fixture.controller().documents().size(), 1u);

    int ready = 0;
    // No editor is registered yet: the project is still created, but the callback is not run.
    opener.openUntitledDocument([&](app::DocumentEditorPane&) { ++ready; });
    EXPECT_EQ(fixture.controller().documents().size(), 2u);
    EXPECT_EQ(ready, 0);

    auto editor = std::make_shared<FakeEditor>();
    // The same editor is returned for each document, so the test can compare it with the pane it
    // is given.
    fixture.panes.registerEditor([&](app::NRDocument&) { return editor; });
    app::DocumentEditorPane* given = nullptr;
    // The callback runs before the call returns: the checks below follow at once, without running
    // the main loop.
    opener.openUntitledDocument([&](app::DocumentEditorPane& pane) {
        given = &pane;
        // The text goes in after the template's: it is what the project shows.
        pane.replaceAllText(foundation::fromUtf8("print 'from the gist'\n"));
    });
    EXPECT_EQ(given, editor.get());
    ASSERT_EQ(fixture.controller().documents().size(), 3u);
    // The newest document is the last in the list and holds the registered editor.
    EXPECT_EQ(fixture.controller().documents().back()->codeEditViewController(), editor);
    EXPECT_EQ(editor->utf8(), "print 'from the gist'\n");

    // Copied before closing, since each closed window shortens the controller's list.
    auto open = fixture.controller().documents();
    for (const auto& document : open)
        document->window().closeNow();
}

} // namespace
