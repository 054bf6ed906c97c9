/*
 * Runs the predefined token matchers over short texts and compares what they report, mostly as one
 * string made by describe(). Most cases go through atEnd(), which starts at the last unit and
 * walks backwards, so a matcher sees the text just before a cursor. The remaining tests cover
 * explicit start positions and directions, line indentation, the character sets behind the
 * matchers, and use from several threads.
 */
#include "engine/MatcherTable.h"

#include "TokenMatchDescription.h"

#include <gtest/gtest.h>

#include <thread>

using namespace engine;
using foundation::UString;
using foundation::Utf16Offset;
using enginetest::Backwards;
using enginetest::describe;
using enginetest::Forwards;

namespace {

// Runs backwards from the last unit of `input`, as the scanner does at the end of a text.
std::string atEnd(const TokenMatcher& matcher, const UString& input)
{
    // The match starts at the last unit, one before the length: for "a." the length is 2 and the
    // walk begins at index 1, the dot.
    const Utf16Offset length = foundation::length(input);
    return describe(matcher.match(input, length, length - Utf16Offset(1), Backwards));
}

} // namespace

TEST(MatcherTable, ContextShapesBackwardsFromTheEnd)
{
    struct Case {
        const char* name;
        // A reference, so the table's matchers need not be copied. Where a combination made with |
        // or + is a temporary, brace initialization of this aggregate keeps it alive as long as
        // the array; giving Case a constructor would end that and leave the reference dangling.
        const TokenMatcher& matcher;
        const char16_t* input;
        const char* expected;
    };
    // Expected strings read kind@position:text in text order, then a slash and the number of units
    // consumed. For "foo . " that is a space at 3, a dot at 4 and a space at 5, 3 units in all. A
    // run is reported at the unit the backward walk meets first: $el_2 covers 4 to 8 and appears
    // at 8. The total may exceed the listed text, because context is consumed without being
    // reported: "x = new " lists three letters but counts 7 units.
    const Case cases[] = {
        { "spaced dot", TMSpacedDot(), u"foo . ", "5@3:  12@4:. 5@5:  /3" },
        { "spaced dot across a line", TMSpacedDot(), u"a.\n  ", "12@1:. 3@2:\n 5@3:  5@4:  /4" },
        { "bare dot", TMSpacedDot(), u"a.", "12@1:. /1" },
        { "no dot", TMSpacedDot(), u"a ", "none" },
        { "spaced comma", TMSpacedComma(), u"f a, ", "11@3:, 5@4:  /2" },
        { "spaced equals", TMSpacedEquals(), u"x = ", "5@1:  14@2:= 5@3:  /3" },
        { "spaced colon", TMSpacedColon(), u"k:", "13@1:: /1" },
        { "parens and curly", TMSpacedParensAndCurlyOpen(), u"f({", "17@1:( 21@2:{ /2" },
        { "parens and curly spaced", TMSpacedParensAndCurlyOpen(), u"f( { ", "17@1:( 5@2:  21@3:{ 5@4:  /4" },
        { "parens without curly", TMSpacedParensAndCurlyOpen(), u"f(", "none" },
        { "parens alone", TMSpacedParensOpen(), u"f(", "17@1:( /1" },
        { "curly alone", TMSpacedCurlyOpen(), u"x = {", "5@3:  21@4:{ /2" },
        { "some whitespace", TMSomeWhitespace(), u"a \t\n ", "5@1:  4@2:\t 3@3:\n 5@4:  /4" },
        { "some whitespace, none", TMSomeWhitespace(), u"a", "none" },
        { "new at text start", TMNewOperator(), u"new ", "1@0: 23@0:n 23@1:e 23@2:w /4" },
        { "new after assignment", TMNewOperator(), u"x = new ", "23@4:n 23@5:e 23@6:w /7" },
        { "renew is not new", TMNewOperator(), u"renew ", "none" },
        { "new directly before", TMNewOperator(), u"new", "none" },
        { "object key", TMObjectKey(), u"key :", "10@2:key /5" },
        { "equals token", TMEquals(), u"=", "14@0:= /1" },
        { "quotes and brackets", TMDoubleQuote() | TMSingleQuote() | TMBlockOpen() | TMBlockClose() | TMParensClose() | TMCurlyClose(), u"]", "20@0:] /1" },
        { "word", TMAlphaNumerics(), u"x = $el_2", "10@8:$el_2 /5" },
        { "runs", TMNewlines() + TMTabs() + TMSpaces(), u"\r\n\t\t  ", "7@1:\r\n 8@3:\t\t 9@5:   /6" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(atEnd(c.matcher, c.input), c.expected) << c.name;
}

TEST(MatcherTable, ObjectKeysReportTheChainOfKeysAboveThePosition)
{
    // The chain uses up the whole text, 23 units, and lists the outer key first. In the next case
    // the value 1 stands between the key and the line break, so the innermost step fails and
    // nothing matches.
    EXPECT_EQ(atEnd(TMObjectKeys(), u"states:\n    a:\n        "), "10@5:states 10@12:a /23");
    EXPECT_EQ(atEnd(TMObjectKeys(), u"states:\n    a: 1\n        "), "none");
    // A key preceded by something else still matches: the repetition stops there.
    EXPECT_EQ(atEnd(TMObjectKeys(), u"x = f\n  k: "), "10@8:k /6");
}

TEST(MatcherTable, WordBoundary)
{
    const UString text = u"ab  ";
    // Index -1 is where a backward walk stands once it has passed the first unit. The start of the
    // text counts as a boundary there: the match succeeds with an empty token and consumes 0
    // units.
    EXPECT_EQ(describe(TMWordBoundry().match(text, Utf16Offset(4), Utf16Offset(-1), Backwards)), "1@0: /0");
    // From index 3 both spaces are consumed, hence 2 units and no token. From index 1 the unit is
    // the letter b, so there is no boundary.
    EXPECT_EQ(describe(TMWordBoundry().match(text, Utf16Offset(4), Utf16Offset(3), Backwards)), "/2");
    EXPECT_EQ(describe(TMWordBoundry().match(text, Utf16Offset(4), Utf16Offset(1), Backwards)), "none");
    EXPECT_EQ(describe(TMWordBoundry().match(text, Utf16Offset(4), Utf16Offset(2), Forwards)), "/2");
    EXPECT_EQ(describe(TMWordBoundry().match(u"  ab", Utf16Offset(4), Utf16Offset(1), Backwards)), "/2");
}

TEST(MatcherTable, LineIndent)
{
    // The indent counts units, not display columns: a tab counts as 1, so a tab and two spaces
    // give 3. A no-break space ends the indent, and a line of spaces alone is all indent.
    const std::pair<const char16_t*, int64_t> cases[] = {
        { u"\t  x", 3 }, { u"", 0 }, { u"x", 0 }, { u"   ", 3 }, { u" \u00a0x", 1 },
    };
    for (auto [line, indent] : cases)
        EXPECT_EQ(TMLineIndent(line), Utf16Offset(indent)) << foundation::toUtf8(line);
}

TEST(MatcherTable, CharacterSets)
{
    const foundation::CharacterSet& word = csAlphanumeric();
    // Letters count whatever their script, and so do the underscore and the dollar sign, which
    // keeps names such as $el_2 in one piece.
    for (char16_t c : UString(u"_$09aZ\u00e9\u0416\u4e2d"))
        EXPECT_TRUE(word.contains(c)) << static_cast<int>(c);
    for (char16_t c : UString(u".- \n"))
        EXPECT_FALSE(word.contains(c)) << static_cast<int>(c);
    EXPECT_TRUE(csWhitespace().contains(u'\t'));
    EXPECT_FALSE(csWhitespace().contains(u'\n'));
    // The set goes beyond ASCII line breaks: U+2028 is the Unicode line separator.
    EXPECT_TRUE(csNewLine().contains(u'\u2028'));
}

TEST(MatcherTable, FirstUseFromManyThreadsBuildsOneTable)
{
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    // Each thread runs a whole match rather than just fetching the matcher, so a table seen half
    // built would show up as a wrong string in that thread's own slot.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = atEnd(TMNewOperator(), u"x = new "); });
    for (auto& thread : threads)
        thread.join();
    for (const std::string& result : results)
        EXPECT_EQ(result, "23@4:n 23@5:e 23@6:w /7");
}
