// Extracting archives from the web: archives that lie about their sizes, expand too far, list too
// many entries, outgrow the byte or free-space limit or the time limit stop early and leave nothing;
// links and names that reach out of the folder are left out while the rest is written.

#include "app/process/ZipExtraction.h"

#include "LoopbackServer.h"

#include <gtest/gtest.h>

using namespace apptest;
using app::ExtractionLimits;
using app::ExtractionResult;

namespace {

// Makes one of the archives of tests/support/hostile_zip.py.
fs::path hostileZip(const fs::path& folder, const std::string& kind)
{
    const fs::path archive = folder / (kind + ".zip");
    const std::string python = python3();
    const std::string script = std::string(TEST_SUPPORT_DIR) + "/hostile_zip.py";
    const gchar* argv[] = { python.c_str(), script.c_str(), kind.c_str(), archive.c_str(), nullptr };
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status, &error);
    g_clear_error(&error);
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr)) << kind;
    return archive;
}

std::vector<fs::path> everythingIn(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        found.push_back(fs::relative(entry.path(), folder));
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(ZipExtraction, ArchivesOverALimitStopEarlyAndLeaveNothing)
{
    const auto anyTotalRatio = [](ExtractionLimits& l) { l.maximumTotalRatio = 1e9; };
    ScratchFolder scratch;
    writeText(scratch / "not-a-zip.zip", "this is no archive");
    ASSERT_TRUE(makeZip(scratch / "three.zip", { { "a", "1" }, { "b", "2" }, { "c", "3" } }));
    struct Case {
        std::string name;
        fs::path archive;
        std::function<void(ExtractionLimits&)> limit;
        ExtractionResult::Outcome outcome;
        std::string detail;
        uint64_t mostWritten;
    } cases[] = {
        // Declares 1,000 bytes, holds 200 MB of zeros.
        { "lying", hostileZip(scratch.path(), "lying"), {}, ExtractionResult::Outcome::Refused, "expands more than 100 times", 8 << 20 },
        // Without the rule for the whole archive, which refuses these before they write a byte.
        { "ratio", hostileZip(scratch.path(), "ratio"), anyTotalRatio, ExtractionResult::Outcome::Refused, "expands more than 100 times", 8 << 20 },
        // A good file first, then the bomb: the good file goes too.
        { "partial", hostileZip(scratch.path(), "partial"), anyTotalRatio, ExtractionResult::Outcome::Refused, "expands more than 100 times",
          8 << 20 },
        { "ratio, as the whole archive", hostileZip(scratch.path(), "ratio"), {}, ExtractionResult::Outcome::Refused,
          "the archive expands more than 20 times its own size", 0 },
        // Without the entry rule: the bytes written count for the whole archive as they come, and
        // the lie stops once they pass its exemption.
        { "lying, as the whole archive", hostileZip(scratch.path(), "lying"), [](ExtractionLimits& l) { l.maximumRatio = 1e9; },
          ExtractionResult::Outcome::Refused, "the archive expands more than 20 times its own size", ExtractionLimits().totalRatioExemptBytes },
        // 2,000 entries of 1 MiB of zeros in 2.3 MB: each is small enough to be exempt from the
        // entry rule, together they would write 2 GiB. Refused from what they declare; when they
        // lie, the first entry read whole shows the lie.
        { "many small bombs", hostileZip(scratch.path(), "many-zeros"), {}, ExtractionResult::Outcome::Refused,
          "the archive expands more than 20 times its own size", 0 },
        { "many small bombs lying about their sizes", hostileZip(scratch.path(), "many-zeros-lying"), {}, ExtractionResult::Outcome::Failed,
          "wrong size", 1 << 20 },
        { "entries", hostileZip(scratch.path(), "entries"), {}, ExtractionResult::Outcome::Refused, "more than 100000 entries", 0 },
        { "three entries over a limit of two", scratch / "three.zip", [](ExtractionLimits& l) { l.maximumEntries = 2; },
          ExtractionResult::Outcome::Refused, "more than 2 entries", 0 },
        { "bytes", hostileZip(scratch.path(), "random"), [](ExtractionLimits& l) { l.maximumBytes = 100 << 10; },
          ExtractionResult::Outcome::Refused, "unpacks to more than 102400 bytes", 100 << 10 },
        // Every byte would leave less than all of the disk free.
        { "free space", scratch / "three.zip",
          [](ExtractionLimits& l) {
              l.minimumFreeFraction = 1.0;
              l.largestFreeReserve = UINT64_MAX;
          },
          ExtractionResult::Outcome::Refused,
          "would leave less than 100% of the disk free", 0 },
        { "time", scratch / "three.zip", [](ExtractionLimits& l) { l.timeLimit = std::chrono::milliseconds(0); },
          ExtractionResult::Outcome::Refused, "took too long", 0 },
        { "not a zip", scratch / "not-a-zip.zip", {}, ExtractionResult::Outcome::Failed, "not a readable zip archive", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = scratch / ("into-" + c.archive.stem().string());
        fs::remove_all(folder);
        fs::create_directories(folder);
        ExtractionLimits limits;
        if (c.limit)
            c.limit(limits);
        ExtractionResult result = app::extractZip(c.archive, folder, limits);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
        EXPECT_LE(result.bytesWritten, c.mostWritten);
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

TEST(ZipExtraction, LinksAndNamesOutsideTheFolderAreLeftOutAndTheRestIsWritten)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "into";
    fs::create_directories(folder);
    ExtractionResult result = app::extractZip(hostileZip(scratch.path(), "names"), folder, ExtractionLimits {});
    ASSERT_EQ(result.outcome, ExtractionResult::Outcome::Extracted) << result.detail;
    EXPECT_EQ(everythingIn(folder), (std::vector<fs::path> { "demo.vorlen", "demo.vorlen/app.coffee", "demo.vorlen/kept.txt" }));
    EXPECT_EQ(readText(folder / "demo.vorlen" / "app.coffee"), "x = 1\n");
    std::vector<std::string> leftOut = result.leftOut;
    std::sort(leftOut.begin(), leftOut.end());
    EXPECT_EQ(leftOut, (std::vector<std::string> { "../climbed-entry", "/tmp/absolute-entry", "demo.vorlen/../../climbed-again", "demo.vorlen/passwd" }));
    EXPECT_FALSE(fs::exists(scratch / "climbed-entry"));
    EXPECT_FALSE(fs::exists(scratch.path().parent_path() / "climbed-again"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-entry"));
    EXPECT_EQ(result.entries, 6u);
}

TEST(ZipExtraction, SmallEntriesMayCompressFarAndTheBytesWrittenAreCounted)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "into";
    fs::create_directories(folder);
    ExtractionResult result = app::extractZip(hostileZip(scratch.path(), "small-ratio"), folder, ExtractionLimits {});
    ASSERT_EQ(result.outcome, ExtractionResult::Outcome::Extracted) << result.detail;
    EXPECT_EQ(result.bytesWritten, 900u << 10);
    EXPECT_EQ(fs::file_size(folder / "demo.vorlen" / "zeros.bin"), 900u << 10);
}

// A project with many images (which do not compress) and text that does unpacks whole: the rule
// for the whole archive leaves ordinary projects alone.
TEST(ZipExtraction, OrdinaryProjectsWithManyFilesUnpackWhole)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "into";
    fs::create_directories(folder);
    const fs::path archive = hostileZip(scratch.path(), "many-images");
    ExtractionResult result = app::extractZip(archive, folder, ExtractionLimits {});
    ASSERT_EQ(result.outcome, ExtractionResult::Outcome::Extracted) << result.detail;
    EXPECT_EQ(result.entries, 1541u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "demo.vorlen" / "images"), fs::directory_iterator()), 1500);
    EXPECT_GT(result.bytesWritten, fs::file_size(archive));
}

TEST(ZipExtraction, ACancelledExtractionLeavesNothing)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "into";
    fs::create_directories(folder);
    std::atomic<bool> cancelled { true };
    ExtractionResult result = app::extractZip(hostileZip(scratch.path(), "random"), folder, ExtractionLimits {}, &cancelled);
    EXPECT_EQ(result.outcome, ExtractionResult::Outcome::Cancelled);
    EXPECT_TRUE(fs::is_empty(folder));
}
