// Minimum versions compare numbers as numbers and a shorter prefix as older.

#include "import/VersionComparison.h"

#include <gtest/gtest.h>

TEST(VersionComparison, NumbersCompareAsNumbersAndAPrefixOrdersFirst)
{
    // As plain text "3.10" would sort before "3.9" and "3.04" before "3.4", yet both rows must
    // pass. The row of nines is longer than a 64-bit integer can hold and must still count as the
    // larger number.
    struct Case {
        const char* installed;
        const char* minimum;
        bool passes;
    } cases[] = {
        { "3.0.4", "3.0.4", true },
        { "3.1", "3.0.4", true },
        { "3.10", "3.9", true },
        { "13.0", "13.0.0", false },
        { "3.0.3", "3.0.4", false },
        { "3.04", "3.4", true },
        { "3.4.4b", "3.4.4", true },
        { "99999999999999999999999", "3.4.4", true },
        { "", "1", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(import::hasMinimumVersion(c.installed, c.minimum), c.passes) << c.installed << " against " << c.minimum;
}
