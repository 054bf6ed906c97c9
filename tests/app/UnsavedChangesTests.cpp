// Unsaved changes at the level of the window and the document controller: edits, undo and redo
// decide whether the project is edited (compared with the text on disk, so an edit made after
// undoing past the save point is not taken for clean), the title shows it, quitting asks about each
// edited project in turn and stops at the first Cancel, ending without an answer keeps every
// edited project's text on disk, and only ".vorlen" folders are opened for the user.

#include "app/NRApplication.h"
#include "app/NRDocumentController.h"
#include "app/QuitSequence.h"

#include "DocumentFakes.h"
#include "support/Waiting.h"

#include "platform/appkit/Button.h"
#include "platform/appkit/FilePanel.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

using namespace apptest;
using foundation::UString;

// An editor pane with an undo history of whole texts; every change of its text posts the text
// view's change notice, as the real editor does.
struct UndoingEditor : app::DocumentEditorPane {
    // The current text is in neither stack. Each entry is a complete earlier or later text, so a
    // step back or forward is a plain swap with no differences to apply.
    UString text;
    std::vector<UString> undoStack, redoStack;

    UString content() const override { return text; }
    // Loads a text as a new starting point: both stacks are emptied, so no undo can reach back
    // before it. Listeners are still told.
    void setContent(const UString& replacement) override
    {
        text = replacement;
        undoStack.clear();
        redoStack.clear();
        changed();
    }
    // Unlike setContent, this goes through edit and can be undone.
    void replaceAllText(const UString& replacement) override { edit(replacement); }
    // Has to be the same address that changed() posts as the sender, or a notice could not be
    // matched to this pane.
    const void* textViewObject() const override { return this; }

    // The old text is pushed before it is replaced, and the redo history is dropped, as a new edit
    // starts a new branch. After typing "b", undoing it and typing "d", no redo leads back to "b".
    void edit(const UString& replacement)
    {
        undoStack.push_back(text);
        redoStack.clear();
        text = replacement;
        changed();
    }
    void type(const std::string& characters) { edit(text + foundation::fromUtf8(characters)); }
    void undo() { step(undoStack, redoStack); }
    void redo() { step(redoStack, undoStack); }

private:
    // Serves both directions: undo and redo pass the same two stacks in opposite order. The
    // current text goes onto one, and the top of the other takes its place.
    void step(std::vector<UString>& from, std::vector<UString>& to)
    {
        // With nothing to step to, this records a test failure and returns at once, before back()
        // is called on an empty vector.
        ASSERT_FALSE(from.empty());
        to.push_back(text);
        text = from.back();
        from.pop_back();
        changed();
    }
    // Called last in setContent, edit and step, once the text and both stacks are settled, because
    // a listener may read content() straight away.
    void changed() { foundation::NotificationCenter::defaultCenter().post(app::NRDocumentWindowController::kTextDidChangeNotification, this); }
};

// Counts requests for the welcome window in place of showing one.
struct CountingWelcome : app::WelcomeServices {
    int shown = 0;
    void showWelcomeWindow() override { ++shown; }
};

struct UnsavedProjectFixture {
    ScratchFolder scratch;
    std::unique_ptr<foundation::UserDefaults> defaults = std::make_unique<foundation::UserDefaults>(scratch / "defaults.json");
    std::shared_ptr<CountingWelcome> welcome = std::make_shared<CountingWelcome>();
    app::DocumentPaneFactory panes;
    std::unique_ptr<app::NRApplication> application;
    // Filled by the factory when a document gets its editor, and keyed by the document's address.
    std::map<const app::NRDocument*, std::shared_ptr<UndoingEditor>> editors;
    std::vector<app::AlertContent> alerts;

    UnsavedProjectFixture()
    {
        app::ApplicationServices services;
        services.welcome = welcome;
        services.defaults = defaults.get();
        application = std::make_unique<app::NRApplication>(std::move(services));
        // The environment gets a pointer to the fixture's own factory. All of this is set up
        // before a test opens its first document, since opening one asks the factory for an
        // editor.
        controller().environment().panes = &panes;
        controller().environment().server = std::make_shared<FakeServer>();
        // Alerts are collected, so a test can count them and nothing waits for a click.
        controller().runAlert = [this](const app::AlertContent& alert) { alerts.push_back(alert); };
        // The same editor goes to the document and into the map, so text typed by a test is the
        // text the document sees.
        panes.registerEditor([this](app::NRDocument& document) {
            auto editor = std::make_shared<UndoingEditor>();
            editors[&document] = editor;
            return editor;
        });
    }
    ~UnsavedProjectFixture()
    {
        // The list is copied first, because closing windows takes documents out of the
        // controller's own list. The queue is drained afterwards so that work left by closing runs
        // while the application still exists.
        auto open = controller().documents();
        for (const auto& document : open)
            document->window().closeNow();
        testsupport::drainMainQueue();
    }
    app::NRDocumentController& controller() { return application->documentController(); }
    UndoingEditor& editor(const std::shared_ptr<app::NRDocumentWindowController>& window) { return *editors.at(&window->document()); }
    // Makes a project on disk and opens it. The program text is written before opening, so the
    // document starts out equal to its file. The check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    std::shared_ptr<app::NRDocumentWindowController> openSaved(const std::string& name, const std::string& text)
    {
        fs::path project = makeProject(scratch / (name + ".vorlen"));
        writeText(project / "app.coffee", text);
        auto window = controller().openDocumentWithContentsOfURL(project, true);
        EXPECT_TRUE(window);
        return window;
    }
};

// Searches depth first and returns the first button with exactly this title, or null. The button
// still belongs to its view tree.
appkit::Button* findButton(appkit::View* view, const std::string& title)
{
    if (!view)
        return nullptr;
    if (auto* button = dynamic_cast<appkit::Button*>(view); button && button->title() == title)
        return button;
    for (const auto& child : view->subviews()) {
        if (auto* found = findButton(child.get(), title))
            return found;
    }
    return nullptr;
}

// Answers the question on the window; false when none is up.
bool answer(app::NRDocumentWindowController& window, const std::string& button)
{
    appkit::Window* sheet = window.window().attachedSheet();
    appkit::Button* found = sheet ? findButton(sheet->contentView(), button) : nullptr;
    if (!found)
        return false;
    // The click's consequences are partly queued, so the queue is drained before returning; the
    // caller then sees the window closed or the next question up.
    found->performClick();
    return testsupport::drainMainQueue();
}

TEST(UnsavedChanges, EditsUndoAndRedoFollowTheTextOnDiskAndTheTitleShowsIt)
{
    UnsavedProjectFixture fixture;
    auto window = fixture.openSaved("demo", "a = 1\n");
    UndoingEditor& editor = fixture.editor(window);
    app::NRDocument& document = window->document();
    const fs::path program = document.projectPath() / "app.coffee";

    struct Step {
        const char* what;
        std::function<void()> act;
        bool edited;
    };
    // Each step continues from the one before. Leaving out the "a = 1" line, the text runs b, bc,
    // b, empty, b; saving puts b on disk; undo gives empty, which now differs from the file; then
    // d, which differs too; then b again, which matches. A count of edits since the save would get
    // the last of these wrong.
    const Step steps[] = {
        { "opened", [] {}, false },
        { "typed", [&] { editor.type("b"); }, true },
        { "typed again", [&] { editor.type("c"); }, true },
        { "one undo", [&] { editor.undo(); }, true },
        { "undone to the saved text", [&] { editor.undo(); }, false },
        { "redone", [&] { editor.redo(); }, true },
        { "saved", [&] { document.saveDocument(); }, false },
        { "undone past the save", [&] { editor.undo(); }, true },
        // The redo back to the save is gone: a new edit of the same length is still an edit.
        { "a new edit there", [&] { editor.type("d"); }, true },
        { "typed back to the saved text", [&] { editor.edit(foundation::fromUtf8("a = 1\nb")); }, false },
        { "edited, then changed on disk by another program", [&] {
             // The unsaved "zzz" is given up: the reload takes the other program's text, and since
             // editor and file then agree, the project is clean.
             editor.type("zzz");
             writeText(program, "from elsewhere\n");
             document.reloadDocumentFromFileChange();
         }, false },
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(document.isDocumentEdited(), step.edited) << step.what;
        EXPECT_EQ(window->window().title(), step.edited ? "\u2022 demo" : "demo") << step.what;
    }
    // The file still holds the other program's text, so the reload wrote nothing back over it.
    EXPECT_EQ(readText(program), "from elsewhere\n");
    EXPECT_EQ(editor.text, foundation::fromUtf8("from elsewhere\n"));
}

TEST(UnsavedChanges, QuitAsksAboutEachEditedProjectInTurnAndStopsAtTheFirstCancel)
{
    UnsavedProjectFixture fixture;
    auto first = fixture.openSaved("first", "1\n");
    auto clean = fixture.openSaved("clean", "2\n");
    auto third = fixture.openSaved("third", "3\n");
    fixture.editor(first).type("x");
    fixture.editor(third).type("y");

    app::QuitSequence sequence(fixture.controller());
    int quits = 0;
    // Called when the sequence reaches its end after the answers, which come later than
    // shouldTerminate's own return.
    sequence.quit = [&] { ++quits; };

    // False means "not yet": the question on the first project is up, and the third has no sheet
    // because projects are asked one at a time.
    EXPECT_FALSE(sequence.shouldTerminate());
    EXPECT_TRUE(sequence.isAsking());
    EXPECT_EQ(third->window().attachedSheet(), nullptr);
    // A second request while the question is up asks nothing more.
    EXPECT_FALSE(sequence.shouldTerminate());
    ASSERT_TRUE(answer(*first, "Don't Save"));
    EXPECT_TRUE(first->isClosed());
    EXPECT_EQ(readText(fixture.scratch / "first.vorlen" / "app.coffee"), "1\n");
    // The clean project is not asked about; the next edited one is.
    EXPECT_EQ(clean->window().attachedSheet(), nullptr);
    // There is a sheet to answer here because closing the first project moved the sequence on to
    // the third, past the clean one. Cancel ends the round, so the third stays open and edited and
    // quit is not called.
    ASSERT_TRUE(answer(*third, "Cancel"));
    EXPECT_FALSE(sequence.isAsking());
    EXPECT_FALSE(third->isClosed());
    EXPECT_TRUE(third->document().isDocumentEdited());
    EXPECT_EQ(quits, 0);

    // Quit again: Save writes the text and, with nothing left unsaved, the application quits.
    EXPECT_FALSE(sequence.shouldTerminate());
    // The third is now the one edited project left, so the new round starts with it. Saving writes
    // "3\ny", closes it and leads to the single quit call.
    ASSERT_TRUE(answer(*third, "Save"));
    EXPECT_TRUE(third->isClosed());
    EXPECT_EQ(readText(fixture.scratch / "third.vorlen" / "app.coffee"), "3\ny");
    EXPECT_EQ(quits, 1);
    // The clean project's window is left open by the sequence. With no edited project remaining,
    // shouldTerminate can say yes at once.
    EXPECT_FALSE(clean->isClosed());
    EXPECT_TRUE(sequence.shouldTerminate());
}

TEST(UnsavedChanges, EndingWithoutAnAnswerKeepsEveryEditedProjectsTextOnDisk)
{
    UnsavedProjectFixture fixture;
    auto saved = fixture.openSaved("kept", "old\n");
    auto clean = fixture.openSaved("clean", "clean\n");
    // One untitled project will be edited and one will not, which makes four open projects of
    // which two have something to keep.
    auto untitled = fixture.controller().newDocument();
    auto untitledClean = fixture.controller().newDocument();
    fixture.editor(saved).edit(foundation::fromUtf8("new saved text"));
    fixture.editor(untitled).edit(foundation::fromUtf8("new untitled text"));
    // Taken now, because the document will be gone by the time the folder's removal is checked.
    const fs::path untitledTop = untitled->document().temporaryPath().parent_path().parent_path();
    const fs::path unsavedFolder = app::NRDocument::unsavedProjectsFolder();
    std::error_code error;
    // This folder does not come from the fixture, so leftovers from an earlier run would spoil the
    // count below. The error code overload keeps a failed removal from throwing.
    fs::remove_all(unsavedFolder, error);

    app::QuitSequence sequence(fixture.controller());
    // The question is still unanswered when the ending comes, so the work has to be kept with a
    // sheet up.
    EXPECT_FALSE(sequence.shouldTerminate());
    std::vector<fs::path> kept = sequence.preserveUnsavedWorkAndCloseAll();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(fixture.controller().documents().empty());

    ASSERT_EQ(kept.size(), 2u);
    // A saved project's new text goes into a backup inside its own folder. app.coffee keeps
    // "old\n", since nobody agreed to overwrite it.
    const fs::path backup = fixture.scratch / "kept.vorlen" / "vorlen" / "backups" / app::NRDocument::backupFileName();
    EXPECT_EQ(kept[0], backup);
    EXPECT_EQ(readText(backup), "new saved text");
    EXPECT_EQ(readText(fixture.scratch / "kept.vorlen" / "app.coffee"), "old\n");
    // An unedited project gets no backup, not even an empty backups folder.
    EXPECT_FALSE(fs::exists(fixture.scratch / "clean.vorlen" / "vorlen" / "backups"));
    // An untitled project has no folder of the user's to hold a backup, so it is kept as a
    // complete ".vorlen" project in the shared folder.
    EXPECT_EQ(kept[1].parent_path(), unsavedFolder);
    EXPECT_EQ(kept[1].extension(), ".vorlen");
    EXPECT_EQ(readText(kept[1] / "app.coffee"), "new untitled text");
    EXPECT_TRUE(fs::exists(kept[1] / "vorlen"));
    // Only the edited untitled project was kept; the temporary folders are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(unsavedFolder), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(untitledTop));
    fs::remove_all(unsavedFolder, error);
}

TEST(UnsavedChanges, OnlyProjectFoldersAreOpenedForTheUserAndNothingIsWrittenIntoOthers)
{
    UnsavedProjectFixture fixture;
    fs::path documents = fixture.scratch / "Documents";
    fs::create_directories(documents);
    writeText(documents / "letter.txt", "Dear reader\n");
    fs::path file = fixture.scratch / "file.vorlen";
    writeText(file, "not a folder");
    // Four ways to be no project: a folder without the ending, the same folder with a trailing
    // slash (which is what appending "" does), a plain file with the right ending, and a path that
    // does not exist.
    const fs::path refused[] = { documents, documents / "", file, fixture.scratch / "missing.vorlen" };
    for (const fs::path& path : refused) {
        fixture.alerts.clear();
        EXPECT_FALSE(fixture.controller().openDocumentChosenByUser(path)) << path;
        EXPECT_EQ(fixture.alerts.size(), 1u) << path;
    }
    // letter.txt is still the only entry, so the refusal came before any project files were
    // written into the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(documents), fs::directory_iterator()), 1);
    EXPECT_EQ(readText(file), "not a folder");
    EXPECT_FALSE(fs::exists(fixture.scratch / "missing.vorlen"));
    EXPECT_TRUE(fixture.controller().documents().empty());
    // With no document open, each refusal brings the welcome window back, so four refusals show it
    // four times.
    EXPECT_EQ(fixture.welcome->shown, int(std::size(refused)));

    // The open panel's choice goes the same way.
    fixture.alerts.clear();
    // This presenter answers at once and returns no session, so openDocument() has its choice
    // before it returns. It captures a local path by reference and is therefore taken out right
    // after the call.
    appkit::setFilePanelPresenter([&](appkit::Window*, const appkit::FilePanelOptions&, appkit::FilePanelHooks, appkit::FilePanelCompletion done) {
        done(documents);
        return std::shared_ptr<appkit::FilePanelSession>();
    });
    fixture.controller().openDocument();
    appkit::setFilePanelPresenter(nullptr);
    EXPECT_EQ(fixture.alerts.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(documents), fs::directory_iterator()), 1);
    EXPECT_TRUE(fixture.controller().documents().empty());

    fixture.alerts.clear();
    fs::path project = makeProject(fixture.scratch / "Real.vorlen");
    // A trailing slash on a real project must not hide its ending: "Real.vorlen/" opens, and
    // without an alert.
    EXPECT_TRUE(fixture.controller().openDocumentChosenByUser(project / ""));
    EXPECT_TRUE(fixture.alerts.empty());
}

} // namespace
