// Moving into place has nothing to do here; trashing goes to the user's Trash.

#include "app/PFMoveApplication.h"

#include "DocumentFakes.h"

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

    testing::internal::CaptureStderr();
    EXPECT_FALSE(app::Trash(scratch / "nothing here"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR -- Could not trash '" + (scratch / "nothing here").string() + "'"), std::string::npos) << log;
}

} // namespace
