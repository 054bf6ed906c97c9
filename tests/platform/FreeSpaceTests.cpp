#include "platform/foundation/FreeSpace.h"

#include <gtest/gtest.h>

using foundation::FreeSpace;

namespace {

constexpr uint64_t GiB = uint64_t(1) << 30;
constexpr uint64_t MiB = uint64_t(1) << 20;

} // namespace

// A share of a small disk, a fixed amount of a large one: a 2 TB disk that is nine-tenths full
// still takes a prototype's files, and a 300 MB one keeps its tenth.
TEST(FreeSpace, TheReserveIsAShareOfTheDiskUpToAFixedAmount)
{
    struct Case {
        const char* name;
        FreeSpace space;
        double fraction;
        uint64_t reserve;
        uint64_t writable;
        const char* described;
    } cases[] = {
        { "small disk keeps its tenth", { 300 * MiB, 200 * MiB, 4096 }, 0.10, 30 * MiB, 170 * MiB, "10% of the disk" },
        { "small disk under its tenth", { 300 * MiB, 20 * MiB, 4096 }, 0.10, 30 * MiB, 0, "10% of the disk" },
        { "large full-ish disk keeps the fixed amount", { 2000 * GiB, 150 * GiB, 4096 }, 0.10, GiB, 149 * GiB, "1 GiB of the disk" },
        { "large disk nearly full", { 2000 * GiB, GiB / 2, 4096 }, 0.10, GiB, 0, "1 GiB of the disk" },
        { "no reserve asked", { 300 * MiB, 20 * MiB, 4096 }, 0, 0, 20 * MiB, "0% of the disk" },
        { "a share over one is the whole disk", { 300 * MiB, 200 * MiB, 4096 }, 1.5, 300 * MiB, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foundation::freeSpaceReserve(c.space, c.fraction), c.reserve);
        EXPECT_EQ(foundation::writableBytes(c.space, c.fraction), c.writable);
        if (c.fraction <= 1) {
            EXPECT_EQ(foundation::describeFreeSpaceReserve(c.space, c.fraction), c.described);
        }
    }
    // Without the cap, a share of all of the disk leaves nothing to write.
    EXPECT_EQ(foundation::writableBytes({ 2000 * GiB, 150 * GiB, 4096 }, 1.0, UINT64_MAX), 0u);
}

TEST(FreeSpace, AFolderOnTheDiskIsMeasuredAndAMissingOneIsNot)
{
    const auto here = foundation::freeSpaceAt("/");
    ASSERT_TRUE(here.has_value());
    EXPECT_GT(here->totalBytes, 0u);
    EXPECT_LE(here->availableBytes, here->totalBytes);
    EXPECT_GE(here->blockBytes, 1u);
    EXPECT_FALSE(foundation::freeSpaceAt("/no/such/folder/anywhere").has_value());
}
