#include "DocumentFakes.h"

#include <gtest/gtest.h>

#include <thread>

using namespace app;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

struct BackedUpProject {
    ScratchFolder scratch;
    fs::path project = makeProject(scratch / "Backed.vorlen");
    fs::path backups = project / "vorlen" / "backups";
    TestDocument document;

    BackedUpProject() { EXPECT_TRUE(document->readFromURL(project)); }

    bool backUp(const std::string& text)
    {
        document.editor->type(text);
        document->makeBackupInBackground();
        return dispatch::runMainLoopUntil([&] { return document->lastBackupContent() == text; }, 5s);
    }
};

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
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

    writeText(file, "untouched");
    backed.document->makeBackupInBackground();
    dispatch::runMainLoopFor(200ms);
    EXPECT_EQ(readText(file), "untouched");

    ASSERT_TRUE(backed.backUp("second"));
    EXPECT_EQ(readText(file), "second");
    EXPECT_EQ(names(backed.backups).size(), 1u);
}

TEST(Backups, FileNameCarriesTheLaunchTime)
{
    const auto saved = applicationLaunchDate();
    setApplicationLaunchDate(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    EXPECT_EQ(NRDocument::backupFileName(), "backup-1700000000.coffee");
    setApplicationLaunchDate(saved);
}

TEST(Backups, OnlyTheFiveNewestBackupsStayAndNothingElseIsRemoved)
{
    BackedUpProject backed;
    fs::create_directories(backed.backups);
    for (int launch = 1; launch <= 7; ++launch) {
        writeText(backed.backups / ("backup-" + std::to_string(launch) + ".coffee"), "old");
        std::this_thread::sleep_for(15ms); // creation times a clock tick apart
    }
    writeText(backed.backups / "notes.txt", "mine");
    writeText(backed.backups / "backup-draft.txt", "mine too");
    ASSERT_TRUE(backed.backUp("now"));
    std::vector<std::string> expected { "backup-4.coffee", "backup-5.coffee", "backup-6.coffee", "backup-7.coffee", "backup-draft.txt", NRDocument::backupFileName(), "notes.txt" };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(backed.backups), expected);
}

TEST(Backups, AFailedBackupIsTriedAgain)
{
    BackedUpProject backed;
    writeText(backed.backups, "a file where the folder belongs");
    backed.document.editor->type("work");
    backed.document->makeBackupInBackground();
    dispatch::runMainLoopFor(300ms);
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
    dispatch::runMainLoopFor(200ms);
    EXPECT_FALSE(document->lastBackupContent().has_value());
    EXPECT_FALSE(fs::exists(document->temporaryPath() / "vorlen" / "backups"));
}
