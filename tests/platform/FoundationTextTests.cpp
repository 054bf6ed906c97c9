/*
 * Checks how the foundation library handles text in UTF-16 units: conversion, line splitting,
 * character sets, regular expressions and the edits of a text storage, along with the notification
 * center that announces those edits. Offsets and lengths count units, so the expected ranges can
 * be read off the literals. The storage tests observe the default center and read the storage from
 * inside the callback. Posting runs the observers before it returns, so the checks follow the edit
 * or post directly, with no main loop in between.
 */
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/TextStorage.h"
#include "platform/foundation/UString.h"

#include <gtest/gtest.h>

using namespace foundation;

namespace {
std::vector<std::pair<std::u16string, std::u16string>> linesOf(UStringView text, Range range)
{
    std::vector<std::pair<std::u16string, std::u16string>> out;
    enumerateLines(text, range, [&](Range line, Range enclosing) {
        out.emplace_back(substring(text, line), substring(text, enclosing));
    });
    return out;
}
Range whole(UStringView text) { return Range { Utf16Offset(0), length(text) }; }
}

TEST(UString, Utf8RoundTripKeepsSurrogatePairsAndCountsUtf16Units)
{
    // Eight bytes become five units: é shrinks from two bytes to one unit and the emoji from four
    // bytes to a surrogate pair. The last escape ends before z because z is no hex digit.
    const std::string utf8 = "a\xC3\xA9\xF0\x9F\x98\x80z"; // a é 😀 z
    UString text = fromUtf8(utf8);
    EXPECT_EQ(length(text), Utf16Offset(5));
    EXPECT_EQ(toUtf8(text), utf8);
}

TEST(UString, EnumeratesLinesAtEveryTerminator)
{
    struct Case {
        std::u16string text;
        std::vector<std::u16string> contents;
        std::vector<std::u16string> enclosing;
    };
    // CR LF is one terminator, so there is no empty line between a and b in the fourth case. A
    // terminator at the very end opens no further line, two in a row enclose an empty one, and
    // empty text has no lines at all.
    const Case cases[] = {
        { u"", {}, {} },
        { u"ab", { u"ab" }, { u"ab" } },
        { u"ab\n", { u"ab" }, { u"ab\n" } },
        { u"a\r\nb", { u"a", u"b" }, { u"a\r\n", u"b" } },
        { u"a\rb\nc", { u"a", u"b", u"c" }, { u"a\r", u"b\n", u"c" } },
        { u"a\u2028b\u2029c\u0085d", { u"a", u"b", u"c", u"d" }, { u"a\u2028", u"b\u2029", u"c\u0085", u"d" } },
        { u"a\n\nb", { u"a", u"", u"b" }, { u"a\n", u"\n", u"b" } },
        // Vertical tab and form feed do not end a line.
        { u"a\u000Bb\u000Cc", { u"a\u000Bb\u000Cc" }, { u"a\u000Bb\u000Cc" } },
    };
    for (const Case& c : cases) {
        auto lines = linesOf(c.text, whole(c.text));
        ASSERT_EQ(lines.size(), c.contents.size()) << toUtf8(c.text);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].first, c.contents[i]);
            EXPECT_EQ(lines[i].second, c.enclosing[i]);
        }
    }
}

TEST(UString, EnumeratingAPartReportsWholeLinesThatStartBeforeItsEnd)
{
    // Offsets: abc is at 0 to 2, LF at 3, def at 4 to 6, CR at 7, LF at 8 and ghi at 9 to 11.
    const std::u16string text = u"abc\ndef\r\nghi";
    // From inside the first line up to inside the second: both lines, whole.
    auto lines = linesOf(text, Range { Utf16Offset(1), Utf16Offset(4) });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, u"abc");
    EXPECT_EQ(lines[1].first, u"def");
    // From between CR and LF: the line after the pair.
    lines = linesOf(text, Range { Utf16Offset(8), Utf16Offset(4) });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, u"ghi");
    // An empty range at 4 ends where def starts, and a line must start before the end to be
    // reported.
    EXPECT_TRUE(linesOf(text, Range { Utf16Offset(4), Utf16Offset(0) }).empty());
}

TEST(CharacterSet, StandardSetsAnswerPerUtf16Unit)
{
    const auto& alnum = CharacterSet::alphanumerics();
    EXPECT_TRUE(alnum.contains(u'a'));
    EXPECT_TRUE(alnum.contains(u'7'));
    EXPECT_TRUE(alnum.contains(u'\u00E9'));
    EXPECT_TRUE(alnum.contains(u'\u0416'));
    EXPECT_TRUE(alnum.contains(u'\u0301')); // combining mark
    EXPECT_FALSE(alnum.contains(u'_'));
    EXPECT_FALSE(alnum.contains(u'.'));
    EXPECT_FALSE(alnum.contains(u'\xD83D')); // a lone high surrogate is no letter

    EXPECT_TRUE(CharacterSet::whitespace().contains(u' '));
    EXPECT_TRUE(CharacterSet::whitespace().contains(u'\t'));
    EXPECT_TRUE(CharacterSet::whitespace().contains(u'\u00A0'));
    EXPECT_FALSE(CharacterSet::whitespace().contains(u'\n'));

    // This set is wider than the terminators of enumerateLines: vertical tab and form feed are in
    // it, yet they leave a line unbroken there.
    for (char16_t c : std::u16string(u"\n\u000B\u000C\r\u0085\u2028\u2029"))
        EXPECT_TRUE(CharacterSet::newlines().contains(c));
    EXPECT_FALSE(CharacterSet::newlines().contains(u' '));

    CharacterSet word = CharacterSet::alphanumerics();
    word.addCharacters(u"_$");
    EXPECT_TRUE(word.contains(u'_'));
    EXPECT_TRUE(word.contains(u'$'));
    EXPECT_FALSE(CharacterSet::alphanumerics().contains(u'$')); // the copy left the original alone
}

TEST(RegularExpression, FindsMatchesAndGroupsInUtf16Ranges)
{
    // \w has to accept é for the first match: with ASCII letters alone, été=12 would not match and
    // one match would be left.
    auto regex = RegularExpression::make(u"(\\w+)=(\\d+)?");
    ASSERT_TRUE(regex);
    const std::u16string text = u"\u00E9t\u00E9=12 x= y";
    auto matches = regex->matches(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].range(), (Range { Utf16Offset(0), Utf16Offset(6) }));
    EXPECT_EQ(matches[0].ranges[2], (Range { Utf16Offset(4), Utf16Offset(2) }));
    // No digits follow x=, so the optional group took no part; that is reported as not found,
    // which callers must check before using the range.
    EXPECT_TRUE(matches[1].ranges[2].isNotFound());
    // A range restricts the search.
    auto first = regex->firstMatch(text, Range { Utf16Offset(6), Utf16Offset(5) });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->range().location, Utf16Offset(7));
    EXPECT_FALSE(RegularExpression::make(u"(unclosed"));
}

// A search under a time limit finds what an unlimited one finds, unless it runs out of time: a
// pattern that backtracks exponentially gives up instead of running for ages.
TEST(RegularExpression, ASearchUnderATimeLimitFindsTheSameMatchesOrGivesUp)
{
    const std::u16string text = u"a1=2 bb=33 c= d=4";
    auto ordinary = RegularExpression::make(u"(\\w+)=(\\d+)?");
    ASSERT_TRUE(ordinary);
    // Units 2 to 13: the range begins at the first equals sign and ends before d, so a1=2 and d=4
    // are cut off, while bb=33 and c= are left to match.
    const Range middle { Utf16Offset(2), Utf16Offset(12) };
    const LimitedMatches limited = ordinary->matches(text, middle, MatchTimeLimit { 1 });
    EXPECT_FALSE(limited.timedOut);
    const std::vector<RegexMatch> unlimited = ordinary->matches(text, middle);
    ASSERT_EQ(limited.matches.size(), unlimited.size());
    for (size_t i = 0; i < unlimited.size(); ++i)
        EXPECT_EQ(limited.matches[i].ranges, unlimited[i].ranges) << i;

    // Without a limit this takes about 2^40 steps.
    auto exponential = RegularExpression::make(u"(a+)+b");
    ASSERT_TRUE(exponential);
    // The 40 letters can be split among the nested repeats in exponentially many ways, and the c
    // after them makes each split fail. The ab at the end would match, so an empty result shows
    // that the search stopped for good instead of moving on.
    const std::u16string hostile = u"x " + std::u16string(40, u'a') + u"c ab";
    const LimitedMatches cut = exponential->matches(hostile, whole(hostile), MatchTimeLimit { 5 });
    EXPECT_TRUE(cut.timedOut);
    EXPECT_TRUE(cut.matches.empty());
    // A limit of zero or less is the smallest limit, never none.
    EXPECT_TRUE(exponential->matches(hostile, whole(hostile), MatchTimeLimit { 0 }).timedOut);
}

TEST(TextStorage, EachEditPostsWhatChangedInTheNewText)
{
    TextStorage storage(u"hello world");
    std::vector<std::tuple<uint32_t, Range, int64_t, std::u16string>> seen;
    // Declared after `storage` and `seen`, which its block uses by reference, so it is destroyed
    // before them.
    ScopedObserver observer(NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(TextStorage::DidProcessEditingNotification, &storage,
            [&](const Notification&) {
                seen.emplace_back(storage.editedMask(), storage.editedRange(), storage.changeInLength().value, storage.string());
            }));
    // world becomes there!, one unit longer: the edited range is 6 with length 6, the change +1.
    storage.replaceCharacters(Range { Utf16Offset(6), Utf16Offset(5) }, u"there!");
    storage.replaceCharacters(Range { Utf16Offset(0), Utf16Offset(6) }, u"");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<0>(seen[0]), TextStorage::EditedCharacters);
    EXPECT_EQ(std::get<1>(seen[0]), (Range { Utf16Offset(6), Utf16Offset(6) }));
    EXPECT_EQ(std::get<2>(seen[0]), 1);
    EXPECT_EQ(std::get<1>(seen[1]), (Range { Utf16Offset(0), Utf16Offset(0) }));
    EXPECT_EQ(std::get<2>(seen[1]), -6);
    EXPECT_EQ(std::get<3>(seen[1]), u"there!");
}

TEST(TextStorage, BatchedEditsPostOnceWithTheUnionOfTheirRanges)
{
    struct Case {
        const char* name;
        std::vector<std::pair<Range, std::u16string>> edits;
        Range expectedRange;
        int64_t expectedChange;
    };
    auto r = [](int64_t loc, int64_t len) { return Range { Utf16Offset(loc), Utf16Offset(len) }; };
    // The range of the second edit counts in the text the first one left, and the first edited
    // range is moved to fit. In the second case XYZ lies at 6 to 8; removing two units at the
    // front moves it to 4 to 6, and the union with the empty range at 0 is 0 with length 7. The
    // changes +2 and -2 cancel out.
    const Case cases[] = {
        { "second edit after the first", { { r(1, 1), u"XY" }, { r(6, 2), u"" } }, r(1, 5), -1 },
        { "second edit before the first", { { r(6, 1), u"XYZ" }, { r(0, 2), u"" } }, r(0, 7), 0 },
        { "overlapping edits", { { r(2, 2), u"abcd" }, { r(3, 4), u"Q" } }, r(2, 2), -1 },
    };
    for (const Case& c : cases) {
        TextStorage storage(u"0123456789");
        int posts = 0;
        Range range;
        int64_t change = 0;
        ScopedObserver observer(NotificationCenter::defaultCenter(),
            NotificationCenter::defaultCenter().addObserver(TextStorage::DidProcessEditingNotification, &storage,
                [&](const Notification&) { ++posts; range = storage.editedRange(); change = storage.changeInLength().value; }));
        storage.beginEditing();
        for (const auto& [editRange, text] : c.edits)
            storage.replaceCharacters(editRange, text);
        EXPECT_EQ(posts, 0) << c.name;
        storage.endEditing();
        EXPECT_EQ(posts, 1) << c.name;
        EXPECT_EQ(range, c.expectedRange) << c.name;
        EXPECT_EQ(change, c.expectedChange) << c.name;
        EXPECT_EQ(length(storage.string()), Utf16Offset(10 + c.expectedChange)) << c.name;
    }
}

TEST(NotificationCenter, FiltersByNameAndObjectAndStopsAfterRemoval)
{
    NotificationCenter center;
    int a = 0, b = 0;
    std::vector<std::string> got;
    auto any = center.addObserver("N", nullptr, [&](const Notification& n) { got.push_back("any:" + n.userInfo.value("k", "")); });
    auto onlyA = center.addObserver("N", &a, [&](const Notification&) { got.push_back("a"); });
    auto allNames = center.addObserver("", &b, [&](const Notification& n) { got.push_back("b:" + n.name); });
    center.post("N", &a, { { "k", "1" } });
    center.post("M", &b);
    center.post("N", &b);
    // Observers are called in the order they were added. The post of M reaches the third one
    // alone, as the others asked for N; the last post carries no k, so `any` records its fallback.
    EXPECT_EQ(got, (std::vector<std::string> { "any:1", "a", "b:M", "any:", "b:N" }));
    got.clear();
    center.removeObserver(any);
    center.removeObserver(onlyA);
    center.removeObserver(allNames);
    center.post("N", &a);
    EXPECT_TRUE(got.empty());
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalledAfterwards)
{
    NotificationCenter center;
    std::vector<int> calls;
    // Declared ahead of both observers so that the first block can capture it by reference: it
    // gets its token after that block is registered but before the post runs it.
    ObserverToken second = 0;
    center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back(1); center.removeObserver(second); });
    second = center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back(2); });
    center.post("N", nullptr);
    EXPECT_EQ(calls, std::vector<int> { 1 });
}
