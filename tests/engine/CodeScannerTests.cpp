/*
 * Checks what a scanner reports about the text around a fixed cursor: the word parts on either
 * side, facts about the cursor's line, indentation compared with other lines, and backward token
 * matching. Most tests build a throwaway line model and scanner through one helper and compare
 * results with literal offsets, which count UTF-16 units from the start of the text. One test
 * instead attaches the scanner to a live text storage and edits that storage afterwards, to show
 * that the answers stay tied to the earlier text.
 */
#include "engine/CodeScanner.h"
#include "engine/MatcherTable.h"

#include <gtest/gtest.h>

using namespace engine;
using foundation::LineIndex;
using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;

namespace {

CodeScanner scan(const char16_t* text, int64_t cursor)
{
    return CodeScanner(std::make_shared<CodeLines>(UString(text)), Utf16Offset(cursor));
}

// An absent word becomes "(none)", so it stays distinct from an empty string, which would come out
// as "".
std::string wordOrNone(const std::optional<UString>& text)
{
    return text ? foundation::toUtf8(*text) : "(none)";
}

} // namespace

TEST(CodeScanner, EmptyText)
{
    const CodeScanner s = scan(u"", 0);
    EXPECT_TRUE(s.line().empty());
    EXPECT_EQ(s.lineIndex(), LineIndex(0));
    EXPECT_EQ(s.lineStart(), Utf16Offset(0));
    EXPECT_TRUE(s.eof() && s.atLineStart() && s.atLineEnd() && s.isEmptyLine());
    EXPECT_FALSE(s.precursor() || s.postcursor() || s.entry());
    EXPECT_FALSE(s.inWord() || s.inFrontOfWord());
    // There is no unit before offset 0, so the leading location stops at 0 instead of going
    // negative.
    EXPECT_EQ(s.entryLeadingLocation(), Utf16Offset(0));
}

TEST(CodeScanner, WordsAroundTheCursor)
{
    struct Case {
        const char16_t* text;
        int64_t cursor;
        const char* precursor;
        const char* postcursor;
        int64_t entryLocation; // -1: no entry
        // One before the entry's start, or one before the cursor when there is no entry, but at
        // least 0: "foo.bar" at 5 has its entry at 4 and gives 3.
        int64_t leading;
    };
    const Case cases[] = {
        { u"foo.bar", 5, "b", "ar", 4, 3 },
        { u"layer.x", 7, "x", "(none)", 6, 5 },
        { u"layer.", 6, "(none)", "(none)", -1, 5 },
        { u"foo", 3, "foo", "(none)", 0, 0 },
        { u"foo", 0, "(none)", "foo", -1, 0 },
        { u"x = $el_2", 9, "$el_2", "(none)", 4, 3 },
        { u"a \u00e9t\u00e9 b", 5, "\u00e9t\u00e9", "(none)", 2, 1 },
    };
    for (const Case& c : cases) {
        const CodeScanner s = scan(c.text, c.cursor);
        const std::string name = foundation::toUtf8(c.text) + " @" + std::to_string(c.cursor);
        EXPECT_EQ(wordOrNone(s.precursor()), c.precursor) << name;
        EXPECT_EQ(wordOrNone(s.postcursor()), c.postcursor) << name;
        EXPECT_EQ(s.inWord(), s.precursor() && s.postcursor()) << name;
        EXPECT_EQ(s.inFrontOfWord(), s.postcursor().has_value()) << name;
        if (c.entryLocation < 0) {
            EXPECT_FALSE(s.entry()) << name;
        } else {
            // The assertion must come first, because the lines below dereference both the entry
            // and the precursor.
            ASSERT_TRUE(s.entry()) << name;
            EXPECT_EQ(s.entry()->text, *s.precursor()) << name;
            // The entry ends at the cursor, not at the word's end: "foo.bar" at 5 gives location
            // 4, length 1.
            EXPECT_EQ(s.entry()->range, (Range { Utf16Offset(c.entryLocation), foundation::length(*s.precursor()) })) << name;
        }
        EXPECT_EQ(s.entryLeadingLocation(), Utf16Offset(c.leading)) << name;
    }
}

TEST(CodeScanner, MatchRunsBackwardsFromBeforeTheWord)
{
    const TokenMatchResult dot = scan(u"layer.x", 7).match(TMSpacedDot());
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->consumed, Utf16Offset(1));
    EXPECT_FALSE(scan(u"layer.x", 7).match(TMSpacedComma()));
    const TokenMatchResult keyword = scan(u"x = new La", 10).match(TMNewOperator());
    ASSERT_TRUE(keyword);
    // "La" starts at 8, and the match takes offsets 1 to 7, so the "=" and the spaces count along
    // with "new".
    EXPECT_EQ(keyword->consumed, Utf16Offset(7));
}

TEST(CodeScanner, LineFacts)
{
    const CodeScanner tabbed = scan(u"a\n\tx", 2);
    EXPECT_EQ(tabbed.lineIndex(), LineIndex(1));
    EXPECT_EQ(tabbed.lineStart(), Utf16Offset(2));
    EXPECT_TRUE(tabbed.atLineStart());
    EXPECT_EQ(tabbed.cursorPosInLine(), Utf16Offset(0));
    EXPECT_EQ(tabbed.lineIndent(), Utf16Offset(1));
    EXPECT_EQ(tabbed.lineLength(), Utf16Offset(2));

    const CodeScanner afterBreak = scan(u"a\r\n", 3);
    EXPECT_TRUE(afterBreak.isEmptyLine() && afterBreak.atLineStart() && afterBreak.atLineEnd() && afterBreak.eof());

    // A "#" makes a comment line only in the first column; an indented one does not.
    EXPECT_TRUE(scan(u"x\n# note", 5).isComment());
    EXPECT_FALSE(scan(u"x\n  # note", 5).isComment());

    // A unit outside the Basic Multilingual Plane counts two units.
    const UString wide = u"a\U0001F600\nb";
    EXPECT_EQ(scan(wide.c_str(), 1).lineLength(), Utf16Offset(3));
    // Offset 2 falls between the two surrogates, so the line end is not reached until 3.
    EXPECT_FALSE(scan(wide.c_str(), 2).atLineEnd());
    EXPECT_TRUE(scan(wide.c_str(), 3).atLineEnd());
}

TEST(CodeScanner, IndentationRelativeToOtherLines)
{
    // Cursor at column 6 of a line indented by 4; line 0 is indented by 2.
    const CodeScanner s = scan(u"  a\n    abcdef", 4 + 6);
    EXPECT_EQ(s.indentationDeltaAtCursor(LineIndex(1)), Utf16Offset(0));
    EXPECT_EQ(s.indentationDeltaAtCursor(LineIndex(0)), Utf16Offset(2));
    // A line that does not exist counts as indented by 0, so the delta is 4 - 0.
    EXPECT_EQ(s.indentationDeltaAtCursor(LineIndex(5)), Utf16Offset(4));
    EXPECT_EQ(s.indentationAt(LineIndex(0)), Utf16Offset(2));
    EXPECT_EQ(s.indentationAt(LineIndex(7)), Utf16Offset(0));
    // A cursor inside the indentation counts only as deep as it stands.
    EXPECT_EQ(scan(u"  a\n    abcdef", 4 + 1).indentationDeltaAtCursor(LineIndex(0)), Utf16Offset(-1));
}

TEST(CodeScanner, KeepsDescribingTheTextItWasBuiltFrom)
{
    foundation::TextStorage storage;
    auto live = std::make_shared<CodeLines>(storage);
    storage.setString(u"foo.ba");
    const CodeScanner s(live, Utf16Offset(6));
    // This empties the live model too, so the checks below pass only if the scanner does not read
    // through it.
    storage.replaceCharacters(Range { Utf16Offset(0), Utf16Offset(6) }, u"");
    EXPECT_EQ(s.code(), u"foo.ba");
    EXPECT_EQ(wordOrNone(s.precursor()), "ba");
    ASSERT_TRUE(s.match(TMSpacedDot()));
}

TEST(CodeScanner, LogPositionMarksTheOffset)
{
    const CodeScanner s = scan(u"0123456789abcdefghijklmnop", 0);
    testing::internal::CaptureStdout();
    s.logPosition(Utf16Offset(12));
    s.logPosition(Utf16Offset(1));
    // Up to ten units are shown on each side of the mark; at offset 1 only one unit precedes it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-->23456789ab^cdefghijkl<--\n-->0^123456789a<--\n");
}
