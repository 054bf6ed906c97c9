// The library update on its own: the progress sheet around a run, one `finished` per run whether
// the files came or not, the sheet's cancel button, and a run that outlives its owner.

#include "app/LibraryUpdate.h"

#include "DocumentFakes.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace {

using namespace apptest;
using namespace std::chrono_literals;

// Nothing listens on the discard port of the loopback host: every download fails at once.
constexpr const char* kNoServer = "http://127.0.0.1:9";

struct WindowKeepingCancel : FakeWindow {
    std::function<void()> cancel;
    void showProgressSheet(std::function<void()> cancelled) override
    {
        FakeWindow::showProgressSheet(cancelled);
        cancel = std::move(cancelled);
    }
};

TEST(LibraryUpdateRun, ARunThatFetchesNothingLeavesTheFilesAndEndsOnceWithTheSheetClosed)
{
    ScratchFolder scratch;
    writeText(scratch / "vorlen.js", "old runtime");
    auto window = std::make_shared<WindowKeepingCancel>();
    std::shared_ptr<app::DocumentWindowServices> slot = window;
    int finished = 0;
    app::LibraryUpdate update(slot, [&] { ++finished; });
    update.start(scratch.path(), kNoServer);
    EXPECT_TRUE(update.isRunning());
    EXPECT_EQ(window->progressShown, 1);

    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !update.isRunning(); }, 60s));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(window->progressClosed, 1);
    EXPECT_EQ(readText(scratch / "vorlen.js"), "old runtime");
    EXPECT_FALSE(fs::exists(scratch / "vorlen.js.map"));

    // The sheet's cancel closes it; the run itself has ended already.
    ASSERT_TRUE(window->cancel);
    window->cancel();
    EXPECT_EQ(window->progressClosed, 2);
}

TEST(LibraryUpdateRun, ARunThatEndsAfterItsOwnerIsGoneTellsNobody)
{
    ScratchFolder scratch;
    auto window = std::make_shared<WindowKeepingCancel>();
    std::shared_ptr<app::DocumentWindowServices> slot = window;
    int finished = 0;
    auto update = std::make_unique<app::LibraryUpdate>(slot, [&] { ++finished; });
    update->start(scratch.path(), kNoServer);
    update.reset();
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(window->progressClosed, 0);
    window->cancel();
    EXPECT_EQ(window->progressClosed, 0) << "a cancel after the owner went closes nothing";
}

} // namespace
