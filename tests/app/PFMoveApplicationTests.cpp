// Moving into place has nothing to do here; trashing goes to the user's Trash.

#include "app/PFMoveApplication.h"

#include "DocumentFakes.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

using namespace apptest;

namespace {

TEST(PFMoveApplication, TheOfferReturnsAtOnceAndTrashUsesTheUsersTrash)
{
    app::PFMoveToApplicationsFolderIfNecessary();

    ScratchFolder scratch;
    const fs::path item = scratch / "Old Copy Of The App Trash Test";
    writeText(item / "file", "kept in the trash");
    ASSERT_TRUE(app::Trash(item));
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(readText(trashedItem(item.filename()) / "file"), "kept in the trash");

    // A failure is told through the program's log.
    testsupport::LogRecorder log("PFMoveApplication");
    EXPECT_FALSE(app::Trash(scratch / "nothing here"));
    EXPECT_EQ(log.count("ERROR -- Could not trash '" + (scratch / "nothing here").string() + "'"), 1u) << ::testing::PrintToString(log.messages());
}

} // namespace
