// Work kept in a backup and not in "app.coffee": which backup holds it (the newest, written after
// the program and different from it, never the running launch's own), the alert that names it,
// the memory of backups already told of, and the document telling of one once when it opens,
// before the upgrade question.

#include "app/document/KeptBackup.h"

#include "DocumentFakes.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using namespace app;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

// Writes `text` to `path`, last written `age` before now.
void writeAged(const fs::path& path, const std::string& text, std::chrono::seconds age)
{
    writeText(path, text);
    // The time is set after the text, because writing the file would stamp it with the current
    // time again.
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// `age` counts back from now, so the larger number is the older file: a backup of 30 s is newer
// than a program of 100 s.
struct AgedFile {
    std::string name;
    std::string text;
    std::chrono::seconds age;
};

} // namespace

TEST(KeptBackup, OnlyTheNewestBackupCountsAndOnlyWhenItIsNewerThanTheProgramAndDifferent)
{
    struct Case {
        const char* what;
        std::chrono::seconds programAge;
        std::vector<AgedFile> backups;
        std::string ownBackup;
        // A bare file name, joined to the backups folder when it is compared; `nullopt` means that
        // nothing is to be found.
        std::optional<std::string> found;
    };
    // The third case gives its newest backup this same text. Its older backup differs and is also
    // newer than the program, yet nothing is found: the search does not fall back to an older one.
    const std::string program = "layer = new Layer\n";
    const std::vector<Case> cases = {
        { "no backups", 100s, {}, "", std::nullopt },
        { "the newest of two, written after the save", 100s,
          { { "backup-1.coffee", "# first", 60s }, { "backup-2.coffee", "# second", 30s } }, "", "backup-2.coffee" },
        { "the newest holds the saved program", 100s,
          { { "backup-1.coffee", "# first", 60s }, { "backup-2.coffee", program, 30s } }, "", std::nullopt },
        { "saved after the newest backup", 10s, { { "backup-1.coffee", "# first", 60s } }, "", std::nullopt },
        { "the running launch's own backup is passed over", 100s,
          { { "backup-1.coffee", "# first", 60s }, { "backup-9.coffee", "# discarded", 5s } }, "backup-9.coffee", "backup-1.coffee" },
        { "other files in the folder are no backups", 100s,
          { { "backup-1.coffee", "# first", 60s }, { "notes.txt", "mine", 5s }, { ".backup-2.coffee.writing-a1B2c3", "#", 5s } }, "",
          "backup-1.coffee" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh folder for each case, so that backups of an earlier case cannot be found in a
        // later one.
        ScratchFolder scratch;
        const fs::path project = scratch / "Kept.vorlen";
        writeAged(project / "app.coffee", program, test.programAge);
        for (const AgedFile& backup : test.backups)
            writeAged(project / "vorlen" / "backups" / backup.name, backup.text, backup.age);

        std::optional<KeptBackup> kept = KeptBackup::find(project, test.ownBackup);
        // This also guards the `*test.found` below: once both sides agree, a found backup means
        // that a name is expected. A mismatch ends the whole test, not just this case.
        ASSERT_EQ(kept.has_value(), test.found.has_value());
        if (kept) {
            EXPECT_EQ(kept->file, project / "vorlen" / "backups" / *test.found);
        }
    }
}

TEST(KeptBackup, TheAlertNamesTheFileAndWhenItWasWritten)
{
    // Both texts are built from the path and time given here, so no such file has to exist.
    KeptBackup backup { "/p/Kept.vorlen/vorlen/backups/backup-1700000000.coffee", std::chrono::system_clock::from_time_t(1700000000) };
    EXPECT_EQ(backup.message("Kept"), "Unsaved work of \u201CKept\u201D was kept in a backup.");
    const std::string text = backup.informativeText();
    EXPECT_NE(text.find("\u201Cbackup-1700000000.coffee\u201D"), std::string::npos) << text;
    // 14 November 2023, 22:13 UTC: the same month in every time zone.
    EXPECT_NE(text.find("November 2023 at "), std::string::npos) << text;
}

TEST(AnnouncedBackups, ABackupIsToldOfOnceUntilItIsWrittenAgainAndTheMemoryOutlivesTheProcess)
{
    ScratchFolder scratch;
    // The file is really written because the memory lets go of backups whose file is gone, as the
    // next test shows.
    writeText(scratch / "backup-1.coffee", "# kept");
    const KeptBackup backup { scratch / "backup-1.coffee", std::chrono::system_clock::from_time_t(1700000000) };
    {
        foundation::UserDefaults defaults(scratch / "defaults.json");
        AnnouncedBackups announced(defaults);
        EXPECT_FALSE(announced.contains(backup));
        announced.add(backup);
        EXPECT_TRUE(announced.contains(backup));
        KeptBackup rewritten = backup;
        // Same path, one second later: a backup is recognised by its path and its time together,
        // so a rewritten file counts as new.
        rewritten.written += 1s;
        EXPECT_FALSE(announced.contains(rewritten));
    }
    // The first defaults object is gone by now, so the answer can only come from what reached
    // `defaults.json`.
    foundation::UserDefaults reread(scratch / "defaults.json");
    EXPECT_TRUE(AnnouncedBackups(reread).contains(backup));
}

TEST(AnnouncedBackups, BackupsThatAreGoneAreForgottenAndTheListStaysBounded)
{
    ScratchFolder scratch;
    foundation::UserDefaults defaults(scratch / "defaults.json");
    AnnouncedBackups announced(defaults);
    // The time comes from the number and not from the file, so calling this again with the same
    // number gives an equal backup even though the file is rewritten.
    auto backup = [&](int number) {
        const fs::path file = scratch / ("backup-" + std::to_string(number) + ".coffee");
        writeText(file, "#");
        return KeptBackup { file, std::chrono::system_clock::from_time_t(number) };
    };
    const KeptBackup rotated = backup(1);
    announced.add(rotated);
    fs::remove(rotated.file);
    announced.add(backup(2));
    // Backup 1 was dropped while backup 2 was added; otherwise the list would hold two.
    EXPECT_EQ(defaults.arrayForKey(AnnouncedBackups::kDefaultsKey)->size(), 1u);

    // Adds exactly `kRemembered` more to the one already there, one too many. With a limit of 5,
    // say, it would add 3 to 7, making six with backup 2, and the earliest added has to go. All
    // these files exist, so only the limit can push one out.
    for (int number = 3; number < 3 + int(AnnouncedBackups::kRemembered); ++number)
        announced.add(backup(number));
    EXPECT_EQ(defaults.arrayForKey(AnnouncedBackups::kDefaultsKey)->size(), AnnouncedBackups::kRemembered);
    EXPECT_FALSE(announced.contains(backup(2)));
    EXPECT_TRUE(announced.contains(backup(2 + int(AnnouncedBackups::kRemembered))));
}

namespace {

// A saved project whose newest backup holds work "app.coffee" does not.
struct ProjectWithKeptWork {
    // Declared first because the members below build their paths from it; it is also destroyed
    // last, after the defaults that use its folder.
    ScratchFolder scratch;
    fs::path project = makeProject(scratch / "Kept.vorlen");
    fs::path backup = project / "vorlen" / "backups" / "backup-1.coffee";
    foundation::UserDefaults defaults { scratch / "defaults.json" };

    ProjectWithKeptWork()
    {
        writeAged(project / "app.coffee", "# saved\n", 100s);
        writeAged(backup, "# saved\n# and typed after\n", 30s);
    }

    // Opens the project as the window does; the alerts wait for the checks 0.1 s later.
    std::unique_ptr<TestDocument> open(bool holdSheets = false)
    {
        auto document = std::make_unique<TestDocument>();
        document->window->holdSheets = holdSheets;
        (*document)->userDefaults = &defaults;
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE((*document)->readFromURL(project));
        (*document)->setupProject();
        EXPECT_TRUE(testsupport::runMainLoopPastDeadline(0.5s));
        return document;
    }
};

} // namespace

TEST(NRDocumentKeptBackup, OpeningTellsOfKeptWorkOnceAndTheSecondButtonShowsTheFile)
{
    ProjectWithKeptWork kept;
    {
        // Each opening makes a new document but shares the defaults of `kept`, which is how a
        // later opening knows what was told.
        auto first = kept.open();
        ASSERT_EQ(first->window->sheets.size(), 1u);
        const AlertContent& alert = first->window->sheets[0];
        EXPECT_EQ(alert.message, "Unsaved work of \u201CKept\u201D was kept in a backup.");
        EXPECT_NE(alert.informativeText.find("\u201Cbackup-1.coffee\u201D"), std::string::npos) << alert.informativeText;
        EXPECT_EQ(alert.buttons, (std::vector<std::string> { "OK", "Show in File Manager" }));
        // The fake answers with the second button.
        EXPECT_EQ(first->window->revealed, std::vector<fs::path> { kept.backup });
    }
    // The same backup is not told of again.
    EXPECT_TRUE(kept.open()->window->sheets.empty());

    // Written again with other work, it is.
    writeAged(kept.backup, "# typed again\n", 10s);
    // The time moved from 30 s to 10 s ago, so the remembered entry no longer matches, and the
    // text still differs from "app.coffee".
    EXPECT_EQ(kept.open()->window->sheets.size(), 1u);
}

TEST(NRDocumentKeptBackup, TheUpgradeQuestionWaitsForTheAnswerAboutTheBackup)
{
    ProjectWithKeptWork kept;
    writeText(kept.project / "vorlen" / "version", "1");
    auto document = kept.open(true);
    // The sheet is held unanswered and the main loop has already run past the checks, so a single
    // sheet here shows that the upgrade question is waiting.
    ASSERT_EQ(document->window->sheets.size(), 1u);
    EXPECT_EQ(document->window->sheets[0].message, "Unsaved work of \u201CKept\u201D was kept in a backup.");
    document->window->answerHeldSheet(0);
    ASSERT_EQ(document->window->sheets.size(), 2u);
    EXPECT_EQ(document->window->sheets[1].message, "Update Vorlen");
    // Answer 0 is "OK", the first button, so no file is shown.
    EXPECT_TRUE(document->window->revealed.empty());
}
