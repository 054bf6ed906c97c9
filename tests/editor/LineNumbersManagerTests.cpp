// Line queries over a text storage's text, on every kind of line terminator, before and after
// edits.

#include "editor/QKCodeLineNumbersManager.h"

#include <gtest/gtest.h>

namespace editor {
namespace {

using foundation::LineIndex;
using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;
using foundation::operator""_u16;
using foundation::operator""_line;

struct LineNumbersFixture {
    explicit LineNumbersFixture(UString text) : storage(std::move(text), center), manager(storage, center) {}
    foundation::NotificationCenter center;
    foundation::TextStorage storage;
    QKCodeLineNumbersManager manager;
};

struct LinesCase {
    const char* name;
    UString text;
    std::vector<std::string> lineRanges;
};

class LineRanges : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineRanges, SplitsAtEveryTerminatorKind)
{
    LineNumbersFixture f(GetParam().text);
    EXPECT_EQ(f.manager.lineRanges(), GetParam().lineRanges);
    EXPECT_EQ(f.manager.lineCount(), static_cast<int64_t>(GetParam().lineRanges.size()));
    // The same lines as the string helpers answer for the same text.
    EXPECT_EQ(f.manager.lineRanges(), foundation::lineRanges(GetParam().text));
}

TEST_P(LineRanges, EveryLocationBelongsToTheLineWhoseRangeHoldsIt)
{
    LineNumbersFixture f(GetParam().text);
    const int64_t length = static_cast<int64_t>(GetParam().text.size());
    for (int64_t at = 0; at <= length; ++at) {
        const LineIndex line = f.manager.lineIndexForLocation(Utf16Offset(at));
        const Range range = f.manager.lineRangeForLineIndex(line);
        const bool isLastLine = line.value == f.manager.lineCount() - 1;
        EXPECT_TRUE(range.contains(Utf16Offset(at)) || (isLastLine && at == range.end().value))
            << "location " << at << " line " << line << " range " << range;
        EXPECT_EQ(f.manager.lineRangeForLocation(Utf16Offset(at)), range);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminators, LineRanges, ::testing::Values(
    LinesCase { "empty", u"", { "{0, 0}" } },
    LinesCase { "one_line", u"abc", { "{0, 3}" } },
    LinesCase { "lf", u"ab\ncd", { "{0, 3}", "{3, 2}" } },
    LinesCase { "cr", u"ab\rcd", { "{0, 3}", "{3, 2}" } },
    LinesCase { "crlf_is_one_terminator", u"ab\r\ncd", { "{0, 4}", "{4, 2}" } },
    LinesCase { "line_separator", u"ab\u2028cd", { "{0, 3}", "{3, 2}" } },
    LinesCase { "paragraph_separator_and_nel", u"a\u2029b\u0085c", { "{0, 2}", "{2, 2}", "{4, 1}" } },
    LinesCase { "lf_cr_is_two_terminators", u"a\n\rb", { "{0, 2}", "{2, 1}", "{3, 1}" } },
    LinesCase { "trailing_terminator_gives_empty_last_line", u"ab\r\n", { "{0, 4}", "{4, 0}" } },
    LinesCase { "blank_lines", u"\n\n", { "{0, 1}", "{1, 1}", "{2, 0}" } },
    LinesCase { "mixed", u"a\r\nb\rc\nd\u2028", { "{0, 3}", "{3, 2}", "{5, 2}", "{7, 2}", "{9, 0}" } }
), [](const ::testing::TestParamInfo<LinesCase>& instance) { return std::string(instance.param.name); });

TEST(LineRangeForLineIndex, AnswersNotFoundOutsideTheLines)
{
    LineNumbersFixture f(u"a\nb");
    EXPECT_EQ(f.manager.lineRangeForLineIndex(1_line), (Range { 2_u16, 1_u16 }));
    EXPECT_TRUE(f.manager.lineRangeForLineIndex(2_line).isNotFound());
    EXPECT_EQ(f.manager.lineRangeForLineIndex(2_line).length, 0_u16);
    EXPECT_TRUE(f.manager.lineRangeForLineIndex(LineIndex(-1)).isNotFound());
}

// Lines of a range: `lineRangeForRange` and `lineIndicesForRange` agree on which lines a range
// touches, the line of its end included (even when the end is that line's start).
struct RangeCase {
    const char* name;
    Range range;
    Range lineRange;
    foundation::LineIndices indices;
};

class LinesOfRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(LinesOfRange, CoverTheLinesOfItsStartAndEnd)
{
    LineNumbersFixture f(u"ab\ncd\r\nef\u2028gh"); // lines: {0,3} {3,4} {7,3} {10,2}
    EXPECT_EQ(f.manager.lineRangeForRange(GetParam().range), GetParam().lineRange);
    EXPECT_EQ(f.manager.lineIndicesForRange(GetParam().range), GetParam().indices);
}

INSTANTIATE_TEST_SUITE_P(Ranges, LinesOfRange, ::testing::Values(
    RangeCase { "inside_one_line", Range { 1_u16, 1_u16 }, Range { 0_u16, 3_u16 }, { 0_line, 1 } },
    RangeCase { "empty_at_line_start", Range { 3_u16, 0_u16 }, Range { 3_u16, 4_u16 }, { 1_line, 1 } },
    RangeCase { "across_crlf", Range { 4_u16, 4_u16 }, Range { 3_u16, 7_u16 }, { 1_line, 2 } },
    RangeCase { "end_at_next_line_start", Range { 0_u16, 3_u16 }, Range { 0_u16, 7_u16 }, { 0_line, 2 } },
    RangeCase { "whole_text", Range { 0_u16, 12_u16 }, Range { 0_u16, 12_u16 }, { 0_line, 4 } },
    RangeCase { "not_found", Range::notFound(), Range::notFound(), { LineIndex(foundation::kNotFound.value), 0 } }
), [](const ::testing::TestParamInfo<RangeCase>& instance) { return std::string(instance.param.name); });

struct ColumnCase {
    const char* name;
    LineIndex line;
    Utf16Offset column;
    Range expected;
};

class RangeForLineAndColumn : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(RangeForLineAndColumn, ClampsTheColumnToTheLinesText)
{
    LineNumbersFixture f(u"abc\r\nde\n"); // lines: "abc" {0,5}, "de" {5,3}, "" {8,0}
    EXPECT_EQ(f.manager.rangeForLineIndex(GetParam().line, GetParam().column), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Columns, RangeForLineAndColumn, ::testing::Values(
    ColumnCase { "inside", 0_line, 2_u16, Range { 2_u16, 0_u16 } },
    ColumnCase { "line_end", 0_line, 3_u16, Range { 3_u16, 0_u16 } },
    // Never between the CR and the LF, never on the next line.
    ColumnCase { "past_line_end", 0_line, 4_u16, Range { 3_u16, 0_u16 } },
    ColumnCase { "far_past_line_end", 1_line, 99_u16, Range { 7_u16, 0_u16 } },
    ColumnCase { "negative_column", 1_line, Utf16Offset(-1), Range { 5_u16, 0_u16 } },
    ColumnCase { "empty_last_line", 2_line, 1_u16, Range { 8_u16, 0_u16 } },
    // A report without a position (line -1) or past the last line marks nothing.
    ColumnCase { "missing_line", LineIndex(-1), Utf16Offset(-1), Range::notFound() },
    ColumnCase { "past_last_line", 3_line, 0_u16, Range::notFound() }
), [](const ::testing::TestParamInfo<ColumnCase>& instance) { return std::string(instance.param.name); });

TEST(LineNumbersManager, FollowsEditsOfItsTextStorage)
{
    LineNumbersFixture f(u"one\ntwo");
    // Each edit, then the answers a manager made fresh over the same text gives.
    const std::vector<std::pair<Range, UString>> edits {
        { Range { 3_u16, 0_u16 }, u"\r" },          // "one\r\ntwo": CR joins the LF into one terminator
        { Range { 7_u16, 0_u16 }, u"\u2028x" },     // a line separator inside the last line
        { Range { 0_u16, 5_u16 }, u"" },            // first line removed
        { Range { 0_u16, 0_u16 }, u"a\nb\r" },      // CR before the text: "b\r" then "tw…"
        { Range { 0_u16, 0_u16 }, UString() },      // nothing
    };
    for (const auto& [range, replacement] : edits) {
        f.storage.replaceCharacters(range, replacement);
        LineNumbersFixture fresh(f.storage.string());
        EXPECT_EQ(f.manager.lineRanges(), fresh.manager.lineRanges()) << foundation::toUtf8(f.storage.string());
        EXPECT_EQ(f.manager.lineRanges(), foundation::lineRanges(f.storage.string()));
    }
}

} // namespace
} // namespace editor
