/*
 * Checks how a document keeps copies of its text in the backups folder of its project. A test
 * types into the fake editor, starts a backup, waits for it and then looks at the files and at the
 * text the document noted as backed up. Where a write is expected the wait is for that noted text;
 * where none is expected, it is for the global and then the main queue to run dry. The file's name
 * comes from the launch time, which the whole process shares, so repeated backups of one project
 * go to one file.
 */
#include "DocumentFakes.h"

#include <gtest/gtest.h>

#include "support/Waiting.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace app;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

struct BackedUpProject {
    ScratchFolder scratch;
    // Each path is built from the member above it, so the order of these declarations matters.
    fs::path project = makeProject(scratch / "Backed.vorlen");
    fs::path backups = project / "vorlen" / "backups";
    TestDocument document;

    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    BackedUpProject() { EXPECT_TRUE(document->readFromURL(project)); }

    bool backUp(const std::string& text)
    {
        document.editor->type(text);
        document->makeBackupInBackground();
        // Keeps the main loop running, as the result is noted on the main queue. The answer is
        // false if the text has not been noted after 60 seconds. A text already noted from an
        // earlier backup satisfies the wait at once.
        return dispatch::runMainLoopUntil([&] { return document->lastBackupContent() == text; }, 60s);
    }
};

// A backup is written on the global queue and noted on the main queue: once both have run dry,
// a backup that was started has ended, written or not.
void waitForBackgroundBackups()
{
    // The global queue goes first, because its work adds the note to the main queue; draining the
    // other way round could miss that note.
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    ASSERT_TRUE(testsupport::drainMainQueue());
}

// When the file was made, as the backups are ordered: the birth time, else the last change.
int64_t creationTime(const fs::path& path)
{
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return -1;
    // Asking for the birth time does not guarantee it: the mask tells whether the file system
    // supplied one.
    const statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    // Seconds and nanoseconds become one number, so two files made within the same second can
    // still be told apart.
    return static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
}

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    // Sorted because a directory is listed in no particular order.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(Backups, TheLaunchsBackupHoldsTheLatestTextAndIsRewrittenOnlyOnChange)
{
    BackedUpProject backed;
    const fs::path file = backed.backups / NRDocument::backupFileName();
    ASSERT_TRUE(backed.backUp("first"));
    EXPECT_EQ(readText(file), "first");

    // Changed behind the document's back: the editor still holds "first", so any rewrite would
    // show by replacing this text.
    writeText(file, "untouched");
    backed.document->makeBackupInBackground();
    waitForBackgroundBackups();
    EXPECT_EQ(readText(file), "untouched");

    ASSERT_TRUE(backed.backUp("second"));
    EXPECT_EQ(readText(file), "second");
    EXPECT_EQ(names(backed.backups).size(), 1u);
}

TEST(Backups, FileNameCarriesTheLaunchTime)
{
    // Saved and put back at the end, since other tests name their backup files by the same date.
    const auto saved = applicationLaunchDate();
    setApplicationLaunchDate(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    EXPECT_EQ(NRDocument::backupFileName(), "backup-1700000000.coffee");
    setApplicationLaunchDate(saved);
}

TEST(Backups, OnlyTheFiveNewestBackupsStayAndNothingElseIsRemoved)
{
    BackedUpProject backed;
    fs::create_directories(backed.backups);
    // Each made at least a clock tick after the one before (the file system's clock is coarse):
    // made again until its creation time is later.
    int64_t previous = -1;
    for (int launch = 1; launch <= 7; ++launch) {
        const fs::path file = backed.backups / ("backup-" + std::to_string(launch) + ".coffee");
        // The creation time decides the age, not the number in the name, so the files have to be
        // made one after another.
        writeText(file, "old");
        for (int remade = 0; creationTime(file) <= previous; ++remade) {
            ASSERT_LT(remade, 10000000) << "the file system's clock does not advance";
            fs::remove(file);
            writeText(file, "old");
        }
        previous = creationTime(file);
    }
    writeText(backed.backups / "notes.txt", "mine");
    writeText(backed.backups / "backup-draft.txt", "mine too");
    // The eighth backup triggers the clearing: it stays with the four newest before it, 4 to 7,
    // and 1 to 3 go. "backup-draft.txt" stays although its name starts like a backup's.
    ASSERT_TRUE(backed.backUp("now"));
    std::vector<std::string> expected { "backup-4.coffee", "backup-5.coffee", "backup-6.coffee", "backup-7.coffee", "backup-draft.txt", NRDocument::backupFileName(), "notes.txt" };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(backed.backups), expected);
}

TEST(Backups, AFailedBackupIsTriedAgain)
{
    BackedUpProject backed;
    // With a plain file at this path the folder cannot be created, so the backup fails.
    writeText(backed.backups, "a file where the folder belongs");
    backed.document.editor->type("work");
    backed.document->makeBackupInBackground();
    waitForBackgroundBackups();
    // Nothing is noted after a failure, so the same text does not count as backed up and is
    // written on the next try.
    EXPECT_FALSE(backed.document->lastBackupContent().has_value());

    fs::remove(backed.backups);
    ASSERT_TRUE(backed.backUp("work"));
    EXPECT_EQ(readText(backed.backups / NRDocument::backupFileName()), "work");
}

TEST(Backups, UntitledDocumentsAreNotBackedUp)
{
    TestDocument document;
    document->setupProject();
    document.editor->type("draft");
    document->makeBackupInBackground();
    // Waiting first gives the checks their meaning: without it, a backup still under way would
    // look like none.
    waitForBackgroundBackups();
    EXPECT_FALSE(document->lastBackupContent().has_value());
    EXPECT_FALSE(fs::exists(document->temporaryPath() / "vorlen" / "backups"));
}
