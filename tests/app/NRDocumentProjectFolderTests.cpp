/*
 * Exercises NRDocument on real folders below a scratch directory: making a project, opening one,
 * reading its version, upgrading its runtime and choosing free names. A TestDocument wraps the
 * document with a fake window, editor, server and preview, which record what they are told and
 * give the answers a test has prepared. Answers to sheets and queued panels must therefore be set
 * before the call that asks for them. The server address and the version check after set-up arrive
 * through the main loop, so those tests run it before they look.
 */
#include "DocumentFakes.h"

#include "app/document/NRConfig.h"
#include "platform/foundation/Bundle.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <set>

using namespace app;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

fs::path resources() { return foundation::Bundle::main().resourcePath(); }

// Which touch-icon variant each of the five project icons is, by content.
std::set<std::string> iconVariants(const fs::path& project)
{
    // Each project icon is compared byte for byte with the four bundled variants of its size. The
    // set merges equal variant numbers, so five icons from variant 3 give { "3" }, while a mixture
    // gives two or more entries. An icon equal to none of the four adds nothing.
    std::set<std::string> variants;
    for (const char* size : { "76", "120", "152", "180", "192" }) {
        std::string icon = readText(project / "vorlen" / "images" / ("icon-" + std::string(size) + ".png"));
        for (const char* variant : { "1", "2", "3", "4" })
            if (icon == readText(resources() / "VorlenTemplateTouchIcons" / (std::string(size) + "-" + variant + ".png")))
                variants.insert(variant);
    }
    return variants;
}

} // namespace

TEST(ProjectFolder, ANewProjectIsTheTemplateWithOneVariantOfTouchIcons)
{
    ScratchFolder scratch;
    const fs::path project = scratch / "Fresh.vorlen";
    NRDocument document;
    EXPECT_TRUE(document.createProjectAtPath(project, std::string("x = 1\n")));

    // The second argument replaces the template's program, while the files checked below still
    // come from the template.
    EXPECT_EQ(readText(project / "app.coffee"), "x = 1\n");
    EXPECT_EQ(readText(project / "index.html"), readText(resources() / "VorlenTemplate" / "index.html"));
    EXPECT_EQ(readText(project / "vorlen" / "version"), "2");
    EXPECT_TRUE(fs::exists(project / "vorlen" / "vorlen.js"));
    EXPECT_TRUE(fs::exists(project / "vorlen" / "vorlen.js.map"));
    // Choosing a variant for each icon separately could give up to four entries here; one entry
    // means that the choice is made once per project.
    EXPECT_EQ(iconVariants(project).size(), 1u);

    // A second call on the same folder replaces nothing and adds no icons.
    writeText(project / "vorlen" / "images" / "icon-76.png", "mine");
    // One file is edited and another removed, so the second call has to tell them apart: it fills
    // the gap left by vorlen.js and keeps whatever already exists. The absent program text must
    // not reset app.coffee either.
    writeText(project / "index.html", "edited");
    fs::remove(project / "vorlen" / "vorlen.js");
    document.createProjectAtPath(project, std::nullopt);
    EXPECT_EQ(readText(project / "vorlen" / "images" / "icon-76.png"), "mine");
    EXPECT_EQ(readText(project / "index.html"), "edited");
    EXPECT_EQ(readText(project / "app.coffee"), "x = 1\n");
    EXPECT_TRUE(fs::exists(project / "vorlen" / "vorlen.js"));
}

TEST(ProjectFolder, AnExampleTemplateIsCopiedInsteadOfTheBuiltInOne)
{
    ScratchFolder scratch;
    writeText(scratch / "Example.vorlen" / "app.coffee", "example");
    // A file in a subfolder shows that the template is copied with its whole tree and not just its
    // top level.
    writeText(scratch / "Example.vorlen" / "modules" / "m.coffee", "exports.a = 1");
    NRDocument document;
    // The template path has to be set before the project is created, because that call does the
    // copying.
    document.templatePath = scratch / "Example.vorlen";
    document.createProjectAtPath(scratch / "New.vorlen", std::nullopt);
    EXPECT_EQ(readText(scratch / "New.vorlen" / "app.coffee"), "example");
    EXPECT_EQ(readText(scratch / "New.vorlen" / "modules" / "m.coffee"), "exports.a = 1");
}

TEST(ProjectFolder, OpeningABareFolderCompletesItWithoutTouchingTheProgram)
{
    ScratchFolder scratch;
    const fs::path project = scratch / "Bare.vorlen";
    writeText(project / "app.coffee", "keep = 'this'\n");
    // The time is kept because comparing the text alone would miss a rewrite with the same bytes.
    const auto written = fs::last_write_time(project / "app.coffee");

    TestDocument document;
    ASSERT_TRUE(document->readFromURL(project));
    EXPECT_EQ(readText(project / "app.coffee"), "keep = 'this'\n");
    EXPECT_EQ(fs::last_write_time(project / "app.coffee"), written);
    EXPECT_TRUE(fs::exists(project / "index.html"));
    EXPECT_EQ(readText(project / "vorlen" / "version"), "2");
    EXPECT_TRUE(fs::exists(project / "vorlen" / "vorlen.js"));
    EXPECT_EQ(document.editor->utf8(), "keep = 'this'\n");
    EXPECT_EQ(document->savedProjectFolder(), project);
    EXPECT_EQ(document.window->representedPaths, std::vector<fs::path> { project });
    // The mount is requested while the folder is being opened, so it is already recorded here. The
    // address follows only after the main loop has run, hence the wait below.
    EXPECT_EQ(document.server->mounts, std::vector<fs::path> { project });

    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return document->serverLocalUrl().has_value(); }, 60s));
    EXPECT_EQ(document->serverLocalUrl(), "http://127.0.0.1:9/Bare.vorlen");
}

TEST(ProjectFolder, APathEndingInASlashNamesTheSameProject)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "Slashed.vorlen");
    // The three spellings are one trailing slash, two, and a "." component in the middle plus a
    // slash. A std::filesystem path that ends in a slash has an empty filename, so a name taken
    // from it unnormalised would be empty instead of "Slashed".
    for (const std::string& written : { project.string() + "/", project.string() + "//", (scratch / "." / "Slashed.vorlen/").string() }) {
        TestDocument document;
        ASSERT_TRUE(document->readFromURL(written)) << written;
        EXPECT_EQ(document->savedProjectFolder(), project) << written;
        EXPECT_EQ(document->displayName(), "Slashed") << written;
    }
}

TEST(ProjectFolder, OpeningAFolderWithoutAProgramGivesItTheSnippet)
{
    ScratchFolder scratch;
    fs::create_directories(scratch / "Empty.vorlen");
    TestDocument document;
    ASSERT_TRUE(document->readFromURL(scratch / "Empty.vorlen"));
    // A folder that merely lacks its program gets this snippet, not the app.coffee of the new
    // project template.
    EXPECT_EQ(readText(scratch / "Empty.vorlen" / "app.coffee"), readText(resources() / "Snippets" / "AppCoffeeNonExisting.coffee"));
}

TEST(ProjectFolder, OpeningSomethingThatIsNotAFolderAnswersNoAndCreatesNothing)
{
    ScratchFolder scratch;
    writeText(scratch / "file.vorlen", "not a folder");
    // One path exists but is a plain file, the other does not exist. Both must fail before the
    // project is completed or mounted, otherwise opening would create the missing folder or write
    // over the file.
    for (const fs::path& path : { scratch / "file.vorlen", scratch / "missing.vorlen" }) {
        TestDocument document;
        EXPECT_FALSE(document->readFromURL(path)) << path;
        EXPECT_FALSE(document->isSaved());
        EXPECT_TRUE(document.server->mounts.empty());
    }
    EXPECT_EQ(readText(scratch / "file.vorlen"), "not a folder");
    EXPECT_FALSE(fs::exists(scratch / "missing.vorlen"));
}

TEST(ProjectFolder, AMountErrorLeavesTheProjectWithoutAServerAddress)
{
    ScratchFolder scratch;
    TestDocument document;
    // The error has to be in place before opening, since opening already asks for the mount.
    document.server->error = "refused";
    ASSERT_TRUE(document->readFromURL(makeProject(scratch / "P.vorlen")));
    // Counted after opening but before the queue is drained, so only a reload caused by the failed
    // mount could change the number.
    const int reloads = document.preview->reloads;
    // The mount answers on the main queue.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_FALSE(document->serverLocalUrl().has_value());
    EXPECT_EQ(document.preview->reloads, reloads);
}

TEST(ProjectFolder, VersionFileReading)
{
    // Leading blanks are skipped and the digits count up to the first other character: "  1 \n"
    // gives 1 and "2beta" gives 2. Text without leading digits, or no text, gives 0, which differs
    // from the -1 for a document that has no folder.
    struct Case {
        std::optional<std::string> file;
        long version;
    } cases[] = {
        { "2", 2 }, { "2\n", 2 }, { "  1 \n", 1 }, { "letters", 0 }, { "", 0 }, { "2beta", 2 }, { std::nullopt, -1 },
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const fs::path project = scratch / "P.vorlen";
        fs::create_directories(project / "vorlen");
        if (c.file)
            writeText(project / "vorlen" / "version", *c.file);
        TestDocument document;
        ASSERT_TRUE(document->readFromURL(project));
        // Opening completes the folder but never writes over an existing version file.
        if (c.file) {
            EXPECT_EQ(document->documentVersion(), c.version) << *c.file;
        }
    }
    NRDocument document;
    EXPECT_EQ(document.documentVersion(), -1); // an untitled document not yet set up has no folder
}

TEST(ProjectFolder, OlderProjectsAskForTheUpgradeWithTheirOwnTexts)
{
    // Version 1 and anything lower get different texts, and only version 1 leaves the hands
    // enabled. "letters" reads as 0 and so lands in the lower group. Version 3 shows that a
    // project newer than the template is left alone and not asked to go back to 2.
    struct Case {
        std::optional<std::string> version;
        bool asks;
        const char* message;
        bool handsEnabled;
    } cases[] = {
        { "1", true, "Update Vorlen", true },
        { "0", true, "Update Document", false },
        { "letters", true, "Update Document", false },
        { "2", false, "", false },
        { "3", false, "", false },
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const fs::path project = makeProject(scratch / "P.vorlen");
        writeText(project / "vorlen" / "version", *c.version);
        TestDocument document;
        ASSERT_TRUE(document->readFromURL(project));
        document->checkDocumentVersion();
        // This must stop the test on failure, since the lines below index the first sheet.
        ASSERT_EQ(document.window->sheets.size(), c.asks ? 1u : 0u) << *c.version;
        if (c.asks) {
            EXPECT_EQ(document.window->sheets[0].message, c.message);
            // The order matters: a sheet answer is the index of its button, so the tests that go
            // through with the upgrade answer 0 for "Update".
            EXPECT_EQ(document.window->sheets[0].buttons, (std::vector<std::string> { "Update", "Cancel" }));
        }
        EXPECT_EQ(document.window->handsEnabled, c.handsEnabled);
        // "Cancel" changes nothing.
        EXPECT_FALSE(document->updatingFramework());
        EXPECT_TRUE(document.window->panels.empty());
    }
}

TEST(ProjectFolder, TheVersionCheckComesAfterTheSetUpUnlessTheProjectClosedFirst)
{
    // Both rounds wait equally long. The round that stays open must show one sheet, which proves
    // that the wait is long enough for the check to arrive; only then does the absence of a sheet
    // in the closed round mean something.
    for (bool closedFirst : { false, true }) {
        SCOPED_TRACE(closedFirst);
        ScratchFolder scratch;
        const fs::path project = makeProject(scratch / "P.vorlen");
        writeText(project / "vorlen" / "version", "1");
        TestDocument document;
        ASSERT_TRUE(document->readFromURL(project));
        // Set-up only schedules the version check, so cleaning up directly afterwards still comes
        // before it.
        document->setupProject();
        if (closedFirst)
            document->cleanup();
        ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(0.1)));
        // A closed project's window is gone: it asks nothing.
        EXPECT_EQ(document.window->sheets.size(), closedFirst ? 0u : 1u);
    }
}

TEST(ProjectFolder, UpgradeSavesACopyWithTheTemplatesRuntimeAndTrashesTheOldOne)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "demo.vorlen");
    writeText(project / "vorlen" / "version", "1");
    // Marker text that differs from the template's runtime, so that the copy, the original and the
    // Trash can be told apart below.
    writeText(project / "vorlen" / "vorlen.js", "old runtime");
    writeText(project / "vorlen" / "config.json", R"({"deviceOrientation": -90, "deviceType": "old-phone"})");

    TestDocument document;
    ASSERT_TRUE(document->readFromURL(project));
    document.editor->type("program()\n");
    document.preview->mappable = true;
    // The fake answers during the call, so the panel is already open when checkDocumentVersion
    // returns. The answer must be set first.
    document.window->sheetAnswer = 0;
    document->checkDocumentVersion();

    ASSERT_EQ(document.window->panels.size(), 1u);
    EXPECT_EQ(document.window->panels[0].proposedName, "demo-update");
    EXPECT_EQ(document.window->panels[0].prompt, "Save Copy");
    EXPECT_TRUE(document->updatingFramework());
    // The panel refuses the project itself while the upgrade runs.
    EXPECT_FALSE(document->panelShouldEnableURL(project));
    EXPECT_TRUE(document->panelShouldEnableURL(scratch / "other.vorlen"));
    // Typing the project's own name is refused with no value, just as selecting its folder is;
    // another name comes back unchanged.
    EXPECT_FALSE(document->panelUserEnteredFilename(scratch.path(), "demo.vorlen", true).has_value());
    EXPECT_EQ(document.window->accessories.size(), 1u);
    EXPECT_EQ(document->panelUserEnteredFilename(scratch.path(), "demo-copy.vorlen", true), "demo-copy.vorlen");

    const fs::path copy = scratch / "demo-update.vorlen";
    // Ending the panel runs the rest of the upgrade before it returns: the document moves to the
    // copy, the copy's runtime is exchanged, and the upgrade state is cleared.
    document.window->endPanel(copy);
    EXPECT_FALSE(document->updatingFramework());
    EXPECT_EQ(document->savedProjectFolder(), copy);
    EXPECT_EQ(readText(copy / "app.coffee"), "program()\n");
    EXPECT_EQ(readText(copy / "vorlen" / "vorlen.js"), readText(resources() / "VorlenTemplate" / "vorlen" / "vorlen.js"));
    EXPECT_EQ(readText(copy / "vorlen" / "version"), "2");
    EXPECT_EQ(document.preview->deviceUpdates, 1);
    // The old -90 becomes 90 both in the open document and in the copy's settings file, so
    // reopening the copy gives the same orientation.
    EXPECT_EQ(document->config().deviceOrientation(), 90);
    EXPECT_EQ((*NRConfig(copy / "vorlen" / "config.json").values())["deviceOrientation"], 90);
    // What goes to the Trash is the vorlen folder of the copy, which came over with the old
    // runtime. The checks below make sure it was not taken from the original.
    EXPECT_EQ(readText(trashedItem("vorlen") / "vorlen.js"), "old runtime");
    // The original project is untouched.
    EXPECT_EQ(readText(project / "vorlen" / "vorlen.js"), "old runtime");
    EXPECT_EQ(readText(project / "vorlen" / "version"), "1");
}

TEST(ProjectFolder, AnUpgradeThatCannotRemoveTheOldRuntimeKeepsItAndAsksAgainNextTime)
{
    ScratchFolder scratch;
    const fs::path project = makeProject(scratch / "stuck.vorlen");
    writeText(project / "vorlen" / "version", "1");
    writeText(project / "vorlen" / "vorlen.js", "old runtime");
    TestDocument document;
    ASSERT_TRUE(document->readFromURL(project));

    // A Trash that cannot be made: the old folder cannot go anywhere.
    const fs::path trash = trashHome() / "Trash";
    const fs::path aside = trashHome() / "Trash.aside";
    std::error_code ignored;
    // Errors are ignored because there may be no Trash folder yet. The plain file then written
    // under its name keeps a folder from being made there.
    fs::rename(trash, aside, ignored);
    writeText(trash, "not a folder");
    document.window->sheetAnswer = 0;
    // The panel answer is queued ahead, because the question, the panel, the copy and the
    // attempted exchange all happen inside the next call.
    document.window->panelAnswers.push_back(scratch / "stuck-update.vorlen");
    document->checkDocumentVersion();
    // The blocking file must go first, since a folder cannot be renamed onto a file. Putting the
    // Trash back matters to the other tests that look into it.
    fs::remove(trash);
    fs::rename(aside, trash, ignored);

    const fs::path copy = scratch / "stuck-update.vorlen";
    EXPECT_EQ(document->savedProjectFolder(), copy);
    // Saving the copy succeeds although the exchange does not. Runtime and version must stay old
    // together: a "2" beside the old runtime would stop the document from asking again.
    EXPECT_EQ(readText(copy / "vorlen" / "vorlen.js"), "old runtime");
    EXPECT_EQ(readText(copy / "vorlen" / "version"), "1");
    EXPECT_FALSE(fs::exists(copy / ".vorlen.upgrade"));
    TestDocument reopened;
    ASSERT_TRUE(reopened->readFromURL(copy));
    reopened->checkDocumentVersion();
    EXPECT_EQ(reopened.window->sheets.size(), 1u);
}

TEST(ProjectFolder, UpgradeNamesCountUp)
{
    // A name without the ending gets "-update", and a bare "-update" counts as the first, so the
    // next is 2. Digits are counted up as decimal text: 19 gives 20, 09 gives 10, and twenty nines
    // carry over into a one with twenty zeros. "my-updates" does not end in "-update" plus digits,
    // so it gets the whole ending.
    struct Case {
        const char* folder;
        const char* proposed;
    } cases[] = {
        { "demo.vorlen", "demo-update" },
        { "demo-update.vorlen", "demo-update2" },
        { "demo-update2.vorlen", "demo-update3" },
        { "demo-update19.vorlen", "demo-update20" },
        { "my-updates.vorlen", "my-updates-update" },
        { "demo-update09.vorlen", "demo-update10" },
        { "demo-update99999999999999999999.vorlen", "demo-update100000000000000000000" }, // past any integer type
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const fs::path project = makeProject(scratch / c.folder);
        writeText(project / "vorlen" / "version", "1");
        TestDocument document;
        ASSERT_TRUE(document->readFromURL(project));
        // Until the upgrade is accepted, the proposal is simply the project's own name.
        EXPECT_EQ(document->proposedSaveName(), fs::path(c.folder).stem().string());
        document.window->sheetAnswer = 0;
        document->checkDocumentVersion();
        EXPECT_EQ(document->proposedSaveName(), c.proposed) << c.folder;
        document.window->endPanel(std::nullopt);
        // A cancelled panel keeps the upgrade naming for the next one.
        EXPECT_TRUE(document->updatingFramework());
        EXPECT_FALSE(document->isSaving());
    }
}

TEST(ProjectFolder, FreePathSearchNeverAnswersAnExistingPath)
{
    ScratchFolder scratch;
    const std::string pattern = (scratch / "vorlen.js.old#{number}").string();
    // The marker is first replaced by nothing, then by 1, 2 and so on, and the first path that
    // does not exist is the answer.
    EXPECT_EQ(NRDocument::pathForNonexistingFile(pattern), scratch / "vorlen.js.old");
    writeText(scratch / "vorlen.js.old", "");
    EXPECT_EQ(NRDocument::pathForNonexistingFile(pattern), scratch / "vorlen.js.old1");
    // With the bare name and the numbers 1 to 100 taken, the search has to go on to 101, so it may
    // not give up at a round number. The files are empty because their existence alone counts.
    for (int i = 1; i <= 100; ++i)
        writeText(scratch / ("vorlen.js.old" + std::to_string(i)), "");
    EXPECT_EQ(NRDocument::pathForNonexistingFile(pattern), scratch / "vorlen.js.old101");
    // A template without the marker gets the number at its end.
    writeText(scratch / "plain", "");
    EXPECT_EQ(NRDocument::pathForNonexistingFile((scratch / "plain").string()), scratch / "plain1");
}
