/*
 * Checks the four-number source range: reading it from text, printing it, making points and the
 * missing value, containment and ordering. Most results are compared through toString(), so a
 * wrong field shows up as a different bracketed string. The span() helper sets the four fields
 * directly, which keeps the cases built with it independent of the parser.
 */
#include "engine/Location.h"

#include <gtest/gtest.h>

using engine::Location;
using foundation::LineIndex;
using foundation::Utf16Offset;

namespace {

Location span(int64_t firstLine, int64_t firstColumn, int64_t lastLine, int64_t lastColumn)
{
    Location location;
    location.firstLine = LineIndex(firstLine);
    location.firstColumn = Utf16Offset(firstColumn);
    location.lastLine = LineIndex(lastLine);
    location.lastColumn = Utf16Offset(lastColumn);
    return location;
}

} // namespace

TEST(Location, ParsesLocationStringsAsWritten)
{
    EXPECT_EQ(Location(std::string_view("0:0-0:0")).toString(), "[0:0-0:0]");
    EXPECT_EQ(Location(std::string_view("12:3-12:9")).toString(), "[12:3-12:9]");
    // Leading zeros are accepted and read as decimal, so 01:002 becomes 1:2.
    EXPECT_EQ(Location(std::string_view("01:002-3:4")).toString(), "[1:2-3:4]");
    EXPECT_EQ(Location::makeFromString("9223372036854775807:0-0:0")->firstLine.value, INT64_MAX);
    EXPECT_EQ(Location().toString(), "[0:0-0:0]");
}

TEST(Location, TextThatIsNotALocationChangesNoField)
{
    const char* rejected[] = {
        "1:2-3:4 ", " 1:2-3:4", "1:2-3:4\n", "-1:0-0:0", "+1:0-0:0", "1:2", "1:2-3:", "1:2-3:4-5", "", ":-:",
        "1;2-3:4",
        // One past the largest 64-bit value in the last field: nothing may be half-written.
        "5:6-7:9223372036854775808",
        "5:6-7:99999999999999999999999",
        // Decimal digits of other scripts (Arabic-Indic, fullwidth) are not part of the format.
        "\xd9\xa1:2-3:4",
        "1:2-3:\xef\xbc\x94",
    };
    // Each text goes through both ways in: the constructor, which must leave the zero defaults,
    // and fromString() on a filled location. That one holds four different non-zero numbers, so
    // overwriting even a single field, or resetting to zero, changes the printed text.
    for (const char* text : rejected) {
        Location fresh(std::string_view { text });
        EXPECT_EQ(fresh.toString(), "[0:0-0:0]") << text;
        Location existing = span(8, 7, 6, 5);
        existing.fromString(text);
        EXPECT_EQ(existing.toString(), "[8:7-6:5]") << text;
    }
}

TEST(Location, DisplayFormZeroAndOneBased)
{
    EXPECT_EQ(span(3, 4, 3, 11).toString(true), "[3:4-3:11]");
    EXPECT_EQ(span(3, 4, 3, 11).toString(false), "[4:5-4:12]");
    // The missing location holds -1 in each field, so the separator dash meets a minus sign and
    // prints as two dashes. In the one-based form -1 becomes 0, which reads the same as a default
    // location printed zero-based.
    EXPECT_EQ(Location::makeMissing()->toString(true), "[-1:-1--1:-1]");
    EXPECT_EQ(Location::makeMissing()->toString(false), "[0:0-0:0]");
    // Adding one to INT64_MAX does not fit a signed 64-bit integer, yet the expected text is the
    // true sum. The one-based form therefore can't be computed with plain int64_t arithmetic.
    EXPECT_EQ(span(INT64_MAX, 0, 0, 0).toString(false), "[9223372036854775808:1-1:1]");
}

TEST(Location, PointAndMissingPositions)
{
    Location location = span(1, 2, 3, 4);
    location.fromPosition(LineIndex(7), Utf16Offset(9));
    EXPECT_EQ(location.toString(), "[7:9-7:9]");
    EXPECT_FALSE(location.isMissing());
    EXPECT_TRUE(Location::makeMissing()->isMissing());
}

TEST(Location, ContainmentIncludesBothEnds)
{
    struct Case {
        Location outer, inner;
        bool contained;
    };
    // Columns matter only where the inner position shares a line with an outer end: 3:100 lies
    // inside 1:0-5:0 although 100 is greater than 0, while 5:3 lies outside 1:0-5:2.
    const Case cases[] = {
        { span(2, 0, 2, 5), span(2, 0, 2, 5), true },
        { span(2, 0, 2, 5), span(2, 3, 2, 4), true },
        { span(2, 0, 2, 5), span(1, 9, 2, 4), false },
        { span(2, 0, 2, 5), span(2, 3, 2, 6), false },
        { span(1, 0, 5, 0), span(3, 100, 4, 7), true },
        { span(1, 4, 5, 0), span(1, 3, 2, 0), false },
        { span(1, 0, 5, 2), span(4, 0, 5, 3), false },
        { span(1, 0, 5, 0), span(4, 0, 2, 0), true }, // inverted inner span: only two comparisons
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.outer.contains(c.inner), c.contained) << c.outer.toString() << " " << c.inner.toString();
}

TEST(Location, OrderingComparesFirstPositionsOnly)
{
    EXPECT_TRUE(span(2, 5, 9, 9) < span(3, 0, 3, 1));
    EXPECT_TRUE(span(3, 0, 3, 1) > span(2, 5, 9, 9));
    EXPECT_TRUE(span(2, 4, 2, 4) < span(2, 5, 2, 5));
    // Both spans start at 2:5, so neither is less nor greater, although their ends differ. A sort
    // by this order treats them as equivalent.
    EXPECT_FALSE(span(2, 5, 2, 6) < span(2, 5, 8, 0));
    EXPECT_FALSE(span(2, 5, 2, 6) > span(2, 5, 8, 0));
}
