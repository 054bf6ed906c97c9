/*
 * Runs small matchers, alone and combined, over short strings from a given offset and direction,
 * and compares the one-line form made by describe with the expected text. That form prints a
 * token's type as its integer, so the expectations depend on the raw values pinned in the first
 * test. The later tests cover what a table of plain inputs cannot show: the length argument,
 * repetitions that make no progress, and how long the parts of a combined matcher live.
 */
#include "engine/TokenMatcher.h"

#include "TokenMatchDescription.h"

#include <gtest/gtest.h>

using namespace engine;
using foundation::UString;
using foundation::Utf16Offset;
using enginetest::Backwards;
using enginetest::describe;
using enginetest::Forwards;

namespace {

// Passes the whole input length, so a case varies only offset and direction. The offset is signed
// because some cases start at -1, before the text.
TokenMatchResult run(const TokenMatcher& matcher, const UString& input, int64_t location, TokenMatcherDirection direction)
{
    return matcher.match(input, foundation::length(input), Utf16Offset(location), direction);
}

// A matcher that counts how often it runs and matches without consuming anything.
TokenMatcher emptyMatcher(int* calls)
{
    // The lambda holds the pointer, not the number, so copies of the matcher add to the same
    // counter. The int must outlive them.
    return TokenMatcher([calls](foundation::UStringView, Utf16Offset, Utf16Offset, TokenMatcherDirection) -> TokenMatchResult {
        ++*calls;
        return TokenMatch {};
    });
}

// This matcher and word both accept "a" but give types 23 and 6, which lets the alternative cases
// show which side won.
const TokenMatcher a = singleCharacterMatch(u"a", TokenType::Character);
const TokenMatcher dot = singleCharacterMatch(u".", TokenType::Dot);
const TokenMatcher space = singleCharacterMatch(u" ", TokenType::Space);
const TokenMatcher word = singleCharSetMatch(foundation::CharacterSet::alphanumerics(), TokenType::Alphanumeric);

} // namespace

TEST(TokenMatcher, TokenTypesKeepTheirRawValues)
{
    EXPECT_EQ(static_cast<int>(TokenType::Unknown), 0);
    EXPECT_EQ(static_cast<int>(TokenType::Alphanumerics), 10);
    EXPECT_EQ(static_cast<int>(TokenType::Character), 23);
    EXPECT_EQ(static_cast<int>(TokenType::NewOperator), 25);
    EXPECT_EQ(static_cast<int>(TokenMatcherDirection::Backwards), 1);
}

TEST(TokenMatcher, CombinatorsInBothDirections)
{
    // The flattened token is located where matching began, not where its text starts: backwards
    // from 2 over "abc" gives 10@2:abc.
    const TokenMatcher flattenedWord = flattenMatchers(TokenType::Alphanumerics, { oneOrMore(word) });
    const TokenMatcher aOrWord = a | word;
    struct Case {
        const char* name;
        TokenMatcher matcher;
        const char16_t* input;
        int64_t location;
        TokenMatcherDirection direction;
        const char* expected;
    };
    // Backwards, the location is the last unit to match and the parts are tried from the right: a
    // + dot at 1 in "a.b" takes the dot at 1, then the "a" at 0, yet lists tokens in text order.
    // An alternative likewise tries its right side first. In the greedy case zeroOrMore takes both
    // spaces, leaving the second part at the end of the input, so the whole sequence fails.
    const Case cases[] = {
        { "unit before text", dot, u"a.b", -1, Forwards, "none" },
        { "unit at length", dot, u"a.b", 3, Backwards, "none" },
        { "unit forwards", dot, u"a.b", 1, Forwards, "12@1:. /1" },
        { "unit backwards", dot, u"a.b", 1, Backwards, "12@1:. /1" },
        { "set member", word, u"x", 0, Forwards, "6@0:x /1" },
        { "set non-member", word, u".", 0, Forwards, "none" },
        { "sequence forwards", a + dot, u"a.b", 0, Forwards, "23@0:a 12@1:. /2" },
        { "sequence backwards", a + dot, u"a.b", 1, Backwards, "23@0:a 12@1:. /2" },
        { "sequence second part fails", a + dot, u"ab", 0, Forwards, "none" },
        { "alternative forwards takes first", aOrWord, u"a", 0, Forwards, "23@0:a /1" },
        { "alternative backwards takes second", aOrWord, u"a", 0, Backwards, "6@0:a /1" },
        { "alternative falls back", a | dot, u".", 0, Backwards, "12@0:. /1" },
        { "string", stringMatch(u"new", TokenType::New), u"new", 0, Forwards, "23@0:n 23@1:e 23@2:w /3" },
        { "string backwards", stringMatch(u"new", TokenType::New), u"xnew", 3, Backwards, "23@1:n 23@2:e 23@3:w /3" },
        { "empty string never matches", stringMatch(u"", TokenType::New), u"", 0, Forwards, "none" },
        { "zero or more before text", zeroOrMore(space), u"   ", -1, Backwards, "/0" },
        { "one or more before text", oneOrMore(space), u"   ", -1, Backwards, "none" },
        { "zero or more, no match", zeroOrMore(space), u"x", 0, Forwards, "/0" },
        { "one or more, no match", oneOrMore(space), u"x", 0, Forwards, "none" },
        { "repetition backwards in text order", oneOrMore(space), u"   ", 2, Backwards, "5@0:  5@1:  5@2:  /3" },
        { "repetition forwards stops at other unit", oneOrMore(space), u"  x ", 0, Forwards, "5@0:  5@1:  /2" },
        { "greedy repetition never backtracks", zeroOrMore(space) + space, u"  ", 0, Forwards, "none" },
        { "optional fails", maybe(dot), u"x", 0, Forwards, "/0" },
        { "optional matches", maybe(dot), u".", 0, Forwards, "12@0:. /1" },
        { "not at length", notMatching(dot), u"x", 1, Forwards, "none" },
        { "not when matching", notMatching(dot), u".", 0, Forwards, "none" },
        { "not covers one unit", notMatching(dot), u"x", 0, Forwards, "/1" },
        { "drop tokens", dropTokens(oneOrMore(space)), u"  ", 0, Forwards, "/2" },
        { "drop tokens, no match", dropTokens(dot), u"x", 0, Forwards, "none" },
        { "flatten backwards", flattenedWord, u"abc", 2, Backwards, "10@2:abc /3" },
        { "flatten forwards", flattenedWord, u"abc", 0, Forwards, "10@0:abc /3" },
        { "flatten of nothing", flattenMatchers(TokenType::Spaces, {}), u"  ", 0, Forwards, "none" },
        { "flatten without tokens", flattenMatchers(TokenType::Spaces, { dropTokens(space) }), u" ", 0, Forwards, "9@0: /1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(run(c.matcher, c.input, c.location, c.direction)), c.expected) << c.name;
}

TEST(TokenMatcher, LengthLimitsTheUnitsExamined)
{
    const UString input = u"..";
    // The second dot would match too, but a length of 1 hides it from the repetition.
    EXPECT_EQ(describe(oneOrMore(dot).match(input, Utf16Offset(1), Utf16Offset(0), Forwards)), "12@0:. /1");
    // A length beyond the input is cut to it instead of reading past the end.
    EXPECT_EQ(describe(oneOrMore(dot).match(input, Utf16Offset(50), Utf16Offset(0), Forwards)), "12@0:. 12@1:. /2");
    // Offset 10 lies below the length passed but beyond the two real units, so it must be checked
    // against the cut length.
    EXPECT_EQ(describe(dot.match(input, Utf16Offset(50), Utf16Offset(10), Forwards)), "none");
}

TEST(TokenMatcher, RepetitionOfAnEmptyMatchEnds)
{
    int calls = 0;
    const TokenMatcher empty = emptyMatcher(&calls);
    EXPECT_EQ(describe(run(zeroOrMore(empty), u"abc", 0, Forwards)), "/0");
    EXPECT_EQ(describe(run(oneOrMore(empty), u"abc", 2, Backwards)), "none");
    // One call for each repetition: an empty match ends the loop, since trying again at the same
    // offset would never finish. zeroOrMore then succeeds with nothing consumed, while oneOrMore
    // counts it as no match.
    EXPECT_EQ(calls, 2);
    // Progress made before an empty match is kept.
    EXPECT_EQ(describe(run(oneOrMore(dot | maybe(space)), u"..x", 0, Forwards)), "12@0:. 12@1:. /2");
}

TEST(TokenMatcher, CombinedMatchersKeepTheirPartsAlive)
{
    TokenMatcher combined = dot;
    {
        const TokenMatcher local = singleCharacterMatch(u",", TokenType::Comma);
        // The new matcher is built from the old value of the variable it replaces and from a local
        // that ends with this block. Parts held by reference would leave it pointing at itself and
        // at a destroyed object.
        combined = oneOrMore(combined | local);
    }
    EXPECT_EQ(describe(run(combined, u".,", 0, Forwards)), "12@0:. 11@1:, /2");
}
