/*
 * Pins down the string helpers: line counting and line ranges, clipping of ranges, MD5 digests,
 * substring counts, case conversions and random text. Offsets and lengths count UTF-16 units. The
 * line tests rest on one model, in which a line's range includes its terminator and a text that
 * ends in a terminator has one more, empty line after it.
 */
#include "platform/foundation/StringExtras.h"

#include <gtest/gtest.h>

using namespace foundation;
using foundation::kNotFound;
using foundation::Range;
using foundation::Utf16Offset;
using foundation::UString;

namespace {
// Shortens the expected values below; the numbers are a location and a length, not a start and an
// end.
Range R(int64_t location, int64_t length) { return Range { Utf16Offset(location), Utf16Offset(length) }; }
}

TEST(StringLines, CountsAndRangesOnLineFeeds)
{
    EXPECT_EQ(lineCount(u""), 1);
    EXPECT_EQ(lineCount(u"a"), 1);
    EXPECT_EQ(lineCount(u"a\n"), 2);
    EXPECT_EQ(lineRangeForLineIndex(u"a\n", LineIndex(1)), R(2, 0));
    // An index past the end falls back to the empty last line when the text ends in a terminator,
    // yet gives not found when it does not, as the next check shows.
    EXPECT_EQ(lineRangeForLineIndex(u"a\n", LineIndex(5)), R(2, 0));
    EXPECT_EQ(lineRangeForLineIndex(u"a", LineIndex(1)), Range::notFound());
    EXPECT_EQ(lineRangeForLineIndex(u"", LineIndex(0)), R(0, 0));
    EXPECT_EQ(stringForLineIndex(u"ab\ncd", LineIndex(0)), UString(u"ab\n"));
    EXPECT_EQ(stringForLineIndex(u"ab", LineIndex(3)), std::nullopt);
    EXPECT_EQ(lines(u"a\n\nb\n"), (std::vector<UString> { u"a", u"", u"b", u"" }));
}

TEST(StringLines, RangesWithOffset)
{
    // The offset is added to the locations only: the lines lie at 0 and 3 with lengths 3 and 2, so
    // an offset of 10 gives {10, 3} and {13, 2}.
    EXPECT_EQ(lineRangesWithOffset(u"ab\ncd", 10), (std::vector<std::string> { "{10, 3}", "{13, 2}" }));
    EXPECT_EQ(lineRangesWithOffset(u"ab\n", 10), (std::vector<std::string> { "{10, 3}", "{13, 0}" }));
    EXPECT_EQ(lineRangesWithOffset(u"", 10), (std::vector<std::string> { "{10, 0}" }));
    EXPECT_EQ(lineRanges(u"a\r\nb"), (std::vector<std::string> { "{0, 3}", "{3, 1}" }));
}

TEST(StringLines, IndicesForRangeAndExpansion)
{
    const UString text = u"ab\ncd\nef";
    EXPECT_EQ(lineIndicesForRange(text, R(1, 3)), (LineIndices { LineIndex(0), 2 }));
    EXPECT_EQ(lineIndicesForRange(text, R(kNotFound.value, 4)), (LineIndices { LineIndex(kNotFound.value), 4 }));
    EXPECT_EQ(lineIndexForRange(text, R(6, 1)), LineIndex(2));
    // Offsets 4 to 6 touch the second and third lines. These start at 3 and end at 8, hence a
    // length of 5.
    EXPECT_EQ(expandRangeForLinesWithRange(text, R(4, 3)), R(3, 5));
    EXPECT_EQ(expandRangeForLinesWithRange(text, R(1, 0)), R(0, 3));
    EXPECT_EQ(lineRangeForLocation(text, Utf16Offset(3)), R(3, 3));
    EXPECT_EQ(lineRangeForLocation(text, Utf16Offset(8)), R(6, 2));
}

// Every terminator the line walk accepts must count as one line boundary in every operation,
// so that a line index names the same line everywhere.
TEST(StringLines, EveryTerminatorMeansOneLineInEveryOperation)
{
    struct Case { const char16_t* text; int64_t lines; };
    const Case cases[] = {
        { u"a\rb", 2 }, { u"a\r\nb", 2 }, { u"a\u2028b", 2 }, { u"a\u2029b", 2 }, { u"a\u0085b", 2 },
        { u"a\r\n\nb", 3 }, { u"a\n\rb", 3 }, { u"\r", 2 }, { u"x\r\n", 2 }, { u"\r\r\n\u2028", 4 },
    };
    for (const Case& c : cases) {
        UString text = c.text;
        SCOPED_TRACE(foundation::toUtf8(text));
        EXPECT_EQ(lineCount(text), c.lines);
        EXPECT_EQ(int64_t(lines(text).size()), c.lines);
        // Each offset's line index picks a line range that holds the offset.
        for (int64_t at = 0; at <= int64_t(text.size()); ++at) {
            LineIndex index = lineIndexForLocation(text, Utf16Offset(at));
            ASSERT_LT(index.value, c.lines);
            Range line = lineRangeForLineIndex(text, index);
            ASSERT_FALSE(line.isNotFound());
            // The end is included because the offset just behind the last character, which the
            // loop also visits, belongs to the last line although no character stands there.
            EXPECT_TRUE(at >= line.location.value && at <= line.end().value) << "offset " << at;
            EXPECT_EQ(lineRangeForLocation(text, Utf16Offset(at)), line) << "offset " << at;
        }
        // The last line index is the line count minus one; one past it is not a real line.
        EXPECT_EQ(lineIndexForLocation(text, foundation::length(text)).value, c.lines - 1);
    }
}

TEST(StringLines, OutOfRangeArgumentsAreClippedNotFatal)
{
    EXPECT_EQ(lineIndexForLocation(u"a\nb", Utf16Offset(99)), LineIndex(1));
    // The start is kept and the length cut to what is left: from 2 only one of the three
    // characters remains. A start beyond the text, or one that is not found, moves to its end with
    // length 0.
    EXPECT_EQ(safeRange(u"abc", R(2, 5)), R(2, 1));
    EXPECT_EQ(safeRange(u"abc", R(7, 1)), R(3, 0));
    EXPECT_EQ(safeRange(u"abc", R(kNotFound.value, 4)), R(3, 0));
    EXPECT_EQ(range(u"abc"), R(0, 3));
}

TEST(StringDigest, Md5IsUpperCaseHexOfAllUtf8Bytes)
{
    EXPECT_EQ(MD5String(u""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(MD5String(u"abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(MD5String(u"message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
    // A NUL inside the text is part of it: the digest differs from that of the text before it.
    UString withNul(u"abc\0def", 7);
    // The text was built with an explicit length of 7, since a construction from the pointer alone
    // would stop at the NUL and make the two digests equal.
    EXPECT_NE(MD5String(withNul), MD5String(u"abc"));
    EXPECT_EQ(MD5String(withNul), "A5E4D5963AE44C1F4BFB37B1A3D55A3C");
}

TEST(StringCounting, OccurrencesFollowTheRestartingByteMatcher)
{
    struct Case { const char16_t* text; const char16_t* needle; int64_t count; };
    // An ordinary search would find "aab" at offset 1 of the first text. This matcher does not go
    // back after a partial match fails, so callers get 0 there.
    const Case cases[] = {
        { u"aaab", u"aab", 0 },    // restarts after the third a
        { u"aaaa", u"aa", 2 },     // no overlaps
        { u"a\nb\n", u"\n", 2 },
        { u"abc", u"", 0 },
        { u"h\u00e9h\u00e9", u"\u00e9", 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(occurrencesOfString(c.text, c.needle), c.count) << foundation::toUtf8(c.text);
}

TEST(StringCase, Conversions)
{
    EXPECT_EQ(trim(u" \t\n ab c \r\n"), u"ab c");
    EXPECT_EQ(camelCase(u"my-layer name"), u"myLayerName");
    EXPECT_EQ(classify(u"my-layer name"), u"MyLayerName");
    // Runs of separators vanish and the letter after each is raised, while the very first letter
    // is lowered: A, b, C and dd become a, B, C and Dd.
    EXPECT_EQ(camelCase(u"--A//b.C&dd"), u"aBCDd");
    EXPECT_EQ(capitalizedSentence(u"hello World"), u"Hello World");
    EXPECT_EQ(capitalizedSentence(u""), u"");
    EXPECT_EQ(underscore(u"MyLayerName"), u"my_layer_name");
    EXPECT_EQ(underscore(u"my layer"), u"my_layer");
    // Underscores go where a capital follows a small letter, and this word has no such place.
    EXPECT_EQ(underscore(u"HTMLParser"), u"htmlparser");
    EXPECT_EQ(validVariable(u"12abc"), u"abc");
    EXPECT_EQ(validVariable(u"ab-cd"), u"abcd");
    EXPECT_EQ(reversedString(u"abc"), u"cba");
    // A base letter with its combining mark, and a surrogate pair, stay whole.
    EXPECT_EQ(reversedString(u"e\u0301x\U0001F600"), u"\U0001F600xe\u0301");
}

TEST(StringRandom, DrawsOnlyFromTheAlphabet)
{
    // The text differs from run to run, so only its length and the range of its characters can be
    // checked.
    UString text = randomStringWithLength(500);
    ASSERT_EQ(text.size(), 500u);
    for (char16_t c : text)
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
    EXPECT_TRUE(randomStringWithLength(0).empty());
}
