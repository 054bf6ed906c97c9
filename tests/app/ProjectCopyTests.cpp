// Saving to another place on its own: the copy put in place only when whole, places that would
// swallow the project refused, what it replaces kept in the Trash, and the panel's flow with a
// document that only answers what saving asks of it.

#include "app/document/DocumentSaving.h"

#include "DocumentFakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace apptest;

// Stands in for the document: it names the folder to copy, records each destination it is told to
// save to, and returns savesInPlace as the outcome of that save.
struct MovedDocument : app::DocumentSaving::Document {
    fs::path folder;
    bool untitled = false;
    std::vector<fs::path> moves;
    bool savesInPlace = true;
    fs::path folderToCopy() const override { return folder; }
    bool isUntitled() const override { return untitled; }
    bool saveMovedProject(const fs::path& destination) override
    {
        moves.push_back(destination);
        return savesInPlace;
    }
};

TEST(ProjectCopy, ACopyIsPutInPlaceWholeOrNotAtAll)
{
    ScratchFolder scratch;
    const fs::path project = scratch / "Proto.vorlen";
    writeText(project / "app.coffee", "program");
    writeText(project / "images" / "a.png", "png");
    writeText(scratch / "extras" / "README", "extra");
    // Clashes on purpose with the project's own app.coffee, while README exists only among the
    // extras.
    writeText(scratch / "extras" / "app.coffee", "not this");

    const fs::path fresh = scratch / "Copy.vorlen";
    // An empty result means success; a failure comes back as its message.
    EXPECT_EQ(app::DocumentSaving::copyProject(project, fresh, scratch / "extras"), std::nullopt);
    EXPECT_EQ(readText(fresh / "app.coffee"), "program") << "extras never replace the project's own files";
    EXPECT_EQ(readText(fresh / "images" / "a.png"), "png");
    EXPECT_EQ(readText(fresh / "README"), "extra");

    // What is at the destination goes to the Trash, once the copy is whole.
    const fs::path occupied = scratch / "Occupied.vorlen";
    writeText(occupied / "app.coffee", "older work");
    EXPECT_EQ(app::DocumentSaving::copyProject(project, occupied, std::nullopt), std::nullopt);
    EXPECT_EQ(readText(occupied / "app.coffee"), "program");
    // The folder that was replaced is found in the Trash under its own name with its old contents,
    // so saving over it loses nothing.
    EXPECT_EQ(readText(trashedItem("Occupied.vorlen") / "app.coffee"), "older work");

    // A named pipe cannot be copied: the destination keeps what it had and no staging folder stays.
    ASSERT_EQ(mkfifo((project / "pipe").c_str(), 0600), 0);
    // The destination already holds something, so this shows that a failing copy leaves it alone
    // and does not trash it first.
    writeText(scratch / "Kept.vorlen" / "app.coffee", "kept");
    std::optional<std::string> failure = app::DocumentSaving::copyProject(project, scratch / "Kept.vorlen", std::nullopt);
    ASSERT_TRUE(failure);
    // The message names the entry that could not be copied.
    EXPECT_NE(failure->find("pipe"), std::string::npos) << *failure;
    EXPECT_EQ(readText(scratch / "Kept.vorlen" / "app.coffee"), "kept");
    // A leftover staging folder would lie beside the destination with .saving in its name, so the
    // whole scratch folder is searched.
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        EXPECT_EQ(entry.path().filename().string().find(".saving"), std::string::npos) << entry.path();
}

TEST(ProjectCopy, PlacesInsideTheProjectOrHoldingItAreRefusedUntouched)
{
    ScratchFolder scratch;
    const fs::path project = scratch / "outer" / "Proto.vorlen";
    writeText(project / "app.coffee", "program");
    // One place inside the project and one that holds it. The third is the second again, spelled
    // with "..", so comparing the paths as plain text would miss it.
    for (const fs::path& destination : { project / "inner.vorlen", scratch / "outer", fs::path(scratch / "outer" / ".." / "outer") }) {
        SCOPED_TRACE(destination);
        std::optional<std::string> failure = app::DocumentSaving::copyProject(project, destination, std::nullopt);
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->find("inside the project or holds it"), std::string::npos);
        // Putting a copy at outer would first move away the folder the project is in, so the
        // refusal has to come before anything is touched.
        EXPECT_EQ(readText(project / "app.coffee"), "program");
        EXPECT_FALSE(fs::exists(project / "inner.vorlen"));
    }
}

TEST(ProjectCopy, ThePanelsAnswerDecidesAndTheFlagCoversTheWholeSave)
{
    ScratchFolder scratch;
    MovedDocument document;
    document.folder = scratch / "Proto.vorlen";
    writeText(document.folder / "app.coffee", "program");
    auto window = std::make_shared<FakeWindow>();
    // Saving is given this slot typed as the window interface, while window keeps the full type
    // for ending the panel and reading the alerts.
    std::shared_ptr<app::DocumentWindowServices> slot = window;
    app::DocumentSaving saving(document, slot);
    // Accepts every place and every name, so the outcomes below are decided by saving and not by
    // the panel's checks.
    struct : app::SavePanelDelegate {
        bool panelShouldEnableURL(const fs::path&) override { return true; }
        std::optional<std::string> panelUserEnteredFilename(const fs::path&, const std::string& name, bool) override { return name; }
    } delegate;
    std::vector<bool> results;
    auto record = [&](bool saved) { results.push_back(saved); };

    saving.saveWithPanel({}, delegate, record);
    EXPECT_TRUE(saving.isSaving()) << "while the panel is up";
    // Ending the panel without a path is a cancel: it reports false, copies nothing and lowers the
    // flag.
    window->endPanel(std::nullopt);
    EXPECT_FALSE(saving.isSaving());

    saving.saveWithPanel({}, delegate, record);
    // Named becomes Named.vorlen before the copy is made, and the document is told of that final
    // path once.
    window->endPanel(scratch / "Named");
    EXPECT_FALSE(saving.isSaving());
    EXPECT_EQ(document.moves, std::vector<fs::path> { scratch / "Named.vorlen" }) << "the extension is added";
    EXPECT_EQ(readText(scratch / "Named.vorlen" / "app.coffee"), "program");

    saving.saveWithPanel({}, delegate, record);
    // A place inside the project is refused by the copy. The user gets an alert, and the caller
    // gets false just as for a cancel.
    window->endPanel(document.folder / "Inside");
    ASSERT_EQ(window->alerts.size(), 1u);
    EXPECT_EQ(window->alerts[0].message, "The project could not be saved.");
    // In order: cancelled, saved, refused.
    EXPECT_EQ(results, (std::vector<bool> { false, true, false }));

    // A panel that ends after saving is gone saves nothing.
    auto gone = std::make_unique<app::DocumentSaving>(document, slot);
    gone->saveWithPanel({}, delegate, record);
    gone.reset();
    window->endPanel(scratch / "Late");
    // The late answer is dropped entirely: record is not called, not even with false, and no
    // folder appears.
    EXPECT_EQ(results.size(), 3u);
    EXPECT_FALSE(fs::exists(scratch / "Late.vorlen"));

    std::shared_ptr<app::DocumentWindowServices> none;
    app::DocumentSaving windowless(document, none);
    windowless.saveWithPanel({}, delegate, record);
    // Without a window no panel can be shown, so the call reports false before it returns and the
    // flag does not stay up.
    EXPECT_EQ(results.back(), false);
    EXPECT_FALSE(windowless.isSaving());
}

} // namespace
