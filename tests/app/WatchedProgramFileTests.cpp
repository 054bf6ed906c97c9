// The watcher on its own: which entries count, one call per burst, none while the document writes,
// and a real folder's change reaching it through the file monitor.

#include "app/document/ProgramFileWatcher.h"

#include "AppTestSupport.h"
#include "support/Waiting.h"

#include "platform/dispatch/Queue.h"

#include <gtest/gtest.h>

namespace {

using namespace apptest;
using namespace std::chrono_literals;

// Counts the calls a real watcher makes, with the document's writing state set by hand. Both
// callbacks capture this, so a copy or move would leave them pointing at the old object. The
// fields they use stand before the watcher and so outlive it.
struct CountingWatcher {
    bool writing = false;
    int calls = 0;
    app::ProgramFileWatcher watcher { [this] { return writing; }, [this] { ++calls; } };

    // A timeout here ends only this function, not the calling test, because ASSERT_TRUE just
    // returns.
    void settle()
    {
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !watcher.isPending(); }, 60s));
    }
};

TEST(WatchedProgramFile, ABurstOnTheProgramOrPageGivesOneCallAndOtherEntriesNone)
{
    struct Case {
        const char* name;
        std::vector<const char*> entries;
        bool writing;
        int calls;
    };
    const Case cases[] = {
        { "a burst", { "app.coffee", "app.coffee", "index.html", "app.coffee" }, false, 1 },
        { "other entries", { "app.js", "config.json", ".app.coffee.tmp", "app.coffee~" }, false, 0 },
        { "while the document writes", { "app.coffee", "index.html" }, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingWatcher counting;
        counting.writing = c.writing;
        // Entries go in directly without watch(), so the folder need not exist.
        for (const char* entry : c.entries)
            counting.watcher.entryChanged(fs::path("/project.vorlen") / entry);
        counting.settle();
        // With nothing pending, settle() returns without waiting out the delay; running past it
        // lets a late or second call show in the count.
        ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(app::ProgramFileWatcher::kDelay)));
        EXPECT_EQ(counting.calls, c.calls);
    }
}

TEST(WatchedProgramFile, AFileWrittenInTheWatchedFolderIsSeenAndStoppingDropsTheWaitingCall)
{
    ScratchFolder scratch;
    CountingWatcher counting;
    counting.watcher.watch(scratch.path());
    ASSERT_TRUE(counting.watcher.isWatching());
    writeText(scratch / "app.coffee", "changed");
    // More than zero, not exactly one: a single write can reach the monitor as several events.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return counting.calls > 0; }, 60s));

    counting.watcher.entryChanged(scratch / "app.coffee");
    ASSERT_TRUE(counting.watcher.isPending());
    // The main loop does not run between entryChanged() and stop(), so this count excludes the
    // waiting call.
    const int calls = counting.calls;
    counting.watcher.stop();
    EXPECT_FALSE(counting.watcher.isWatching());
    EXPECT_FALSE(counting.watcher.isPending());
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(app::ProgramFileWatcher::kDelay)));
    EXPECT_EQ(counting.calls, calls);
}

} // namespace
