// The library update on its own: the progress sheet around a run, one `finished` per run whether
// the files came or not (with why not), the sheet's cancel button, one run at a time, an empty
// address, and a run that outlives its owner.

#include "app/document/LibraryUpdate.h"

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
    app::LibraryUpdate::Failure failure;
    app::LibraryUpdate update(slot, [&](const app::LibraryUpdate::Failure& why) {
        ++finished;
        failure = why;
    });
    EXPECT_TRUE(update.start(scratch.path(), kNoServer));
    EXPECT_TRUE(update.isRunning());
    EXPECT_EQ(window->progressShown, 1);
    // A second run would replace the same files at once: it does not start.
    EXPECT_FALSE(update.start(scratch.path(), kNoServer));
    EXPECT_EQ(window->progressShown, 1);

    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !update.isRunning(); }, 60s));
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->rfind("\u201Cvorlen.js\u201D could not be downloaded from http://127.0.0.1:9/latest/vorlen.js: ", 0), 0u) << *failure;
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
    auto update = std::make_unique<app::LibraryUpdate>(slot, [&](const app::LibraryUpdate::Failure&) { ++finished; });
    update->start(scratch.path(), kNoServer);
    update.reset();
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(window->progressClosed, 0);
    window->cancel();
    EXPECT_EQ(window->progressClosed, 0) << "a cancel after the owner went closes nothing";
}

TEST(LibraryUpdateRun, WithoutAnAddressNothingIsFetchedAndTheRunEndsAsAFailure)
{
    ScratchFolder scratch;
    writeText(scratch / "vorlen.js", "old runtime");
    auto window = std::make_shared<WindowKeepingCancel>();
    std::shared_ptr<app::DocumentWindowServices> slot = window;
    std::vector<app::LibraryUpdate::Failure> ends;
    app::LibraryUpdate update(slot, [&](const app::LibraryUpdate::Failure& why) { ends.push_back(why); });
    for (const char* address : { "", "/", "//" }) {
        SCOPED_TRACE(address);
        ends.clear();
        EXPECT_TRUE(update.start(scratch.path(), address));
        ASSERT_TRUE(testsupport::drainMainQueue());
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0], "No address to download the Vorlen library from is set.");
        EXPECT_FALSE(update.isRunning());
    }
    EXPECT_EQ(window->progressShown, 0);
    EXPECT_EQ(readText(scratch / "vorlen.js"), "old runtime");
}

TEST(LibraryUpdateRun, TheAddressIsTheUserDefaultsElseTheResourcesInfo)
{
    ScratchFolder scratch;
    writeText(scratch / "resources" / "Info.json", R"({"VorlenLibraryServerURL": "http://builds.example.test"})");
    const foundation::Bundle bundle(scratch / "resources");
    foundation::UserDefaults defaults(scratch / "defaults.json");
    EXPECT_EQ(app::LibraryUpdate::configuredServerURL(defaults, bundle), "http://builds.example.test");
    defaults.setString("VorlenLibraryServerURL", "http://127.0.0.1:8123");
    EXPECT_EQ(app::LibraryUpdate::configuredServerURL(defaults, bundle), "http://127.0.0.1:8123");
    defaults.setString("VorlenLibraryServerURL", "");
    EXPECT_EQ(app::LibraryUpdate::configuredServerURL(defaults, bundle), "http://builds.example.test");
    EXPECT_EQ(app::LibraryUpdate::configuredServerURL(defaults, foundation::Bundle(scratch / "none")), "");
}

} // namespace
