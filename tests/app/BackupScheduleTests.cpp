// The backups on their own: the timer takes a snapshot and writes it in the background, a text
// already backed up is not written again, and a write that ends after its owner is gone is harmless.

#include "app/document/Backups.h"

#include "AppTestSupport.h"
#include "support/Waiting.h"

#include "platform/dispatch/Queue.h"

#include <gtest/gtest.h>

namespace {

using namespace apptest;
using namespace std::chrono_literals;

// The function from snapshot() captures this, so a source must stay in place and outlive the
// Backups that uses it; the tests declare it first, so it is destroyed last.
struct SnapshotSource {
    ScratchFolder scratch;
    fs::path folder = scratch / "backups";
    std::optional<std::string> text;
    int taken = 0;
    std::function<std::optional<app::Backups::Snapshot>()> snapshot()
    {
        return [this]() -> std::optional<app::Backups::Snapshot> {
            // Counted before the text is checked, so taken tells how often a snapshot was asked
            // for, even when there was none to give.
            ++taken;
            if (!text)
                return std::nullopt;
            return app::Backups::Snapshot { folder, *text };
        };
    }
    fs::path file() const { return folder / app::Backups::backupFileName(); }
};

void waitForBackgroundWrites()
{
    // The order matters: background work may post its result to the main queue, so draining that
    // queue first could miss it.
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    ASSERT_TRUE(testsupport::drainMainQueue());
}

TEST(BackupSchedule, TheTimerBacksUpTheSnapshotAndStopsForGood)
{
    SnapshotSource source;
    source.text = "tick";
    app::Backups backups(source.snapshot());
    backups.start(std::chrono::seconds(1));
    EXPECT_TRUE(backups.isRunning());
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return backups.lastBackupContent() == std::optional<std::string>("tick"); }, 60s));
    EXPECT_EQ(readText(source.file()), "tick");

    backups.stop();
    EXPECT_FALSE(backups.isRunning());
    // Read after stop(), then compared two seconds later: with a one-second interval, a timer
    // still running would have raised the count by then.
    const int taken = source.taken;
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(std::chrono::seconds(2)));
    EXPECT_EQ(source.taken, taken);
}

TEST(BackupSchedule, TheTextBackedUpLastIsNotWrittenAgainAndNothingIsWrittenWithoutASnapshot)
{
    SnapshotSource source;
    app::Backups backups(source.snapshot());
    backups.backUpInBackground();
    waitForBackgroundWrites();
    EXPECT_FALSE(fs::exists(source.folder));

    source.text = "same";
    backups.backUpInBackground();
    waitForBackgroundWrites();
    ASSERT_EQ(readText(source.file()), "same");
    // With the file gone, a second write of the same text would show by bringing it back.
    fs::remove(source.file());
    backups.backUpInBackground();
    waitForBackgroundWrites();
    EXPECT_FALSE(fs::exists(source.file()));

    source.text = "changed";
    backups.backUpInBackground();
    waitForBackgroundWrites();
    EXPECT_EQ(readText(source.file()), "changed");
}

TEST(BackupSchedule, AWriteThatFailsIsTriedAgainAndOneThatOutlivesItsOwnerIsHarmless)
{
    SnapshotSource source;
    source.text = "text";
    // A file where the folder should be: the backup cannot be written.
    writeText(source.folder, "in the way");
    auto backups = std::make_unique<app::Backups>(source.snapshot());
    backups->backUpInBackground();
    waitForBackgroundWrites();
    // A failed write must not count as the last backup, or the retry below, with the same text,
    // would be skipped as already backed up.
    EXPECT_FALSE(backups->lastBackupContent());

    fs::remove(source.folder);
    backups->backUpInBackground();
    // The owner goes before the main loop runs again, so anything the write reports there finds it
    // gone, yet the file must still appear.
    backups.reset();
    waitForBackgroundWrites();
    EXPECT_EQ(readText(source.file()), "text");
}

TEST(BackupSchedule, ABackupWrittenNowIsTheLastOne)
{
    SnapshotSource source;
    app::Backups backups(source.snapshot());
    EXPECT_EQ(backups.backUpNow(source.folder, "now"), std::optional(source.file()));
    EXPECT_EQ(backups.lastBackupContent(), std::optional<std::string>("now"));
    // A plain file as the parent makes it impossible to create the backup folder, so this backup
    // fails and "now" stays the last content.
    writeText(source.scratch / "file", "");
    EXPECT_EQ(backups.backUpNow(source.scratch / "file" / "backups", "never"), std::nullopt);
    EXPECT_EQ(backups.lastBackupContent(), std::optional<std::string>("now"));
}

} // namespace
