// Shift right, shift left and comment toggling over one or several selected ranges.

#include "MarkedText.h"
#include "editor/LineCommands.h"

#include <gtest/gtest.h>

namespace editor {
namespace {

using foundation::Range;
using foundation::UString;
using testing::parseMarkedAll;
using testing::writeMarkedAll;

// Command picks the planner a table row runs and Indent picks the settings it runs with. The
// helpers plan and settingsFor turn the two into a call, so a new enumerator needs a branch there
// as well.
enum class Command { ShiftRight, ShiftLeft, Comment };
enum class Indent { Tabs, TwoSpaces, FourSpacesStops, SpacesStopsZero };

// FourSpacesStops and SpacesStopsZero differ in width alone, 4 against 0, so the second one gives
// the planner tab stops of zero width. Tabs also ends up with a width of 0, but with stops and
// spaces both off.
TypingAidSettings settingsFor(Indent indent)
{
    // Fields not set below keep their defaults. The comment rows of the table rely on this, since
    // their "# " comes from the default comment string.
    TypingAidSettings settings;
    settings.indentWithSpaces = indent != Indent::Tabs;
    settings.usesTabStops = indent == Indent::FourSpacesStops || indent == Indent::SpacesStopsZero;
    settings.spacesPerTab = indent == Indent::TwoSpaces ? 2 : indent == Indent::FourSpacesStops ? 4 : 0;
    return settings;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct LineCommandCase {
    const char* name;
    Command command;
    Indent indent;
    // Parsed by parseMarkedAll, so it may hold several selections, and they must stand in text
    // order.
    std::string before;
    // The text afterwards with the selections the command sets (none marked: it sets none).
    std::string after;
    // Expected in addition to the text: a row that beeps still states what text and selections
    // remain.
    bool beep;
};

// Gives the three planners one signature, so that the table test can run any of them from a row.
// The text is taken by value, which leaves the caller's copy intact for applying the plan
// afterwards.
LineEditPlan plan(Command command, UString text, const std::vector<Range>& selections, const TypingAidSettings& settings)
{
    switch (command) {
    case Command::ShiftRight: return planShiftRight(text, selections, settings);
    case Command::ShiftLeft: return planShiftLeft(text, selections, settings);
    case Command::Comment: return planCommentSelection(text, selections, settings);
    }
    // Reached only with a value that is not an enumerator; the switch returns for each named one.
    return {};
}

class LineCommands : public ::testing::TestWithParam<LineCommandCase> {};

// Each row goes from marked string to text and ranges, through the planner, and back to a marked
// string. In "right_several_ranges" the ranges {0, 1} and {4, 3} of "a\nb\nc\nd" must become {0,
// 2} and {5, 5}. The single replacement has to carry the unselected "b" line along unchanged,
// because it lies between lines that change.
TEST_P(LineCommands, ChangeEveryTouchedLineInOneReplacement)
{
    const LineCommandCase& c = GetParam();
    const auto [text, selections] = parseMarkedAll(c.before);
    const LineEditPlan answer = plan(c.command, text, selections, settingsFor(c.indent));
    // The replaced range counts in the old text, so it is applied to an untouched copy. The plan's
    // selections count in the new text and fit only after this replacement.
    UString after = text;
    after.replace(static_cast<size_t>(answer.replaced.location.value), static_cast<size_t>(answer.replaced.length.value), answer.replacement);
    // Comparing marked strings checks text and selections together. A plan without selections
    // writes no marks, which is how the caret rows expect plain text.
    EXPECT_EQ(writeMarkedAll(after, answer.selections), c.after) << c.before;
    EXPECT_EQ(answer.beep, c.beep);
}

// Shifting left with four-wide stops takes 6 leading spaces back to 4, removing 6 mod 4 = 2, while
// 4 spaces sit on a stop already and go entirely. When shifting right, a selection from the line
// start grows over the new indent, {0, 3} to {0, 5} in "right_whole_lines", but one starting
// inside a line moves along, {2, 2} to {3, 2}. The ranges of one comment command can go opposite
// ways, as in "comment_several_ranges".
INSTANTIATE_TEST_SUITE_P(Table, LineCommands, ::testing::Values(
    LineCommandCase { "right_whole_lines", Command::ShiftRight, Indent::Tabs, "«a\nb»\nc", "«\ta\n\tb»\nc", false },
    LineCommandCase { "right_range_ending_at_line_start", Command::ShiftRight, Indent::Tabs, "a\n«b\n»c", "a\n«\tb\n»c", false },
    // A selection starting inside its line keeps selecting the same text.
    LineCommandCase { "right_selection_inside_line", Command::ShiftRight, Indent::Tabs, "ab«cd»", "\tab«cd»", false },
    LineCommandCase { "right_caret_sets_no_selection", Command::ShiftRight, Indent::Tabs, "a‸b\nc", "\tab\nc", false },
    LineCommandCase { "right_several_ranges", Command::ShiftRight, Indent::Tabs, "«a»\nb\n«c\nd»", "«\ta»\nb\n«\tc\n\td»", false },
    LineCommandCase { "right_spaces", Command::ShiftRight, Indent::TwoSpaces, "«a\nb»", "«  a\n  b»", false },
    LineCommandCase { "right_blank_line_at_end", Command::ShiftRight, Indent::Tabs, "a\n«  »", "a\n«\t  »", false },
    LineCommandCase { "right_crlf_and_separator", Command::ShiftRight, Indent::Tabs, "«a\r\nb\u2028c»", "«\ta\r\n\tb\u2028\tc»", false },
    LineCommandCase { "right_empty_text", Command::ShiftRight, Indent::Tabs, "‸", "", false },
    // A selected line starting with a tab loses it; the selection still starts at the line start.
    LineCommandCase { "left_tab", Command::ShiftLeft, Indent::Tabs, "«\tab»", "«ab»", false },
    LineCommandCase { "left_whole_lines", Command::ShiftLeft, Indent::Tabs, "«\ta\n b\nc»", "«a\nb\nc»", false },
    LineCommandCase { "left_selection_inside_line", Command::ShiftLeft, Indent::Tabs, "\tab«cd»", "ab«cd»", false },
    LineCommandCase { "left_one_blank_of_several", Command::ShiftLeft, Indent::Tabs, "«  x»", "« x»", false },
    LineCommandCase { "left_nothing_to_remove_beeps", Command::ShiftLeft, Indent::Tabs, "«a\nb»", "«a\nb»", true },
    LineCommandCase { "left_several_ranges", Command::ShiftLeft, Indent::Tabs, "«\ta»\n\tb\n«\tc»", "«a»\n\tb\n«c»", false },
    LineCommandCase { "left_caret", Command::ShiftLeft, Indent::Tabs, "\ta‸", "a", false },
    // With tab stops, spaces go back to the previous stop; a tab ends the removal.
    LineCommandCase { "left_to_previous_stop", Command::ShiftLeft, Indent::FourSpacesStops, "«      x»", "«    x»", false },
    LineCommandCase { "left_whole_stop", Command::ShiftLeft, Indent::FourSpacesStops, "«    x»", "«x»", false },
    LineCommandCase { "left_space_then_tab", Command::ShiftLeft, Indent::FourSpacesStops, "« \tx»", "«\tx»", false },
    LineCommandCase { "left_tab_ends_removal", Command::ShiftLeft, Indent::FourSpacesStops, "«\t  x»", "«  x»", false },
    // Tab stops of no width remove one blank (never a division by zero).
    LineCommandCase { "left_zero_width_stops", Command::ShiftLeft, Indent::SpacesStopsZero, "«  x»", "« x»", false },
    // Comments: the first line of each range decides the direction.
    LineCommandCase { "uncomment_both_lines", Command::Comment, Indent::Tabs, "«# a\n# b»", "«a\nb»", false },
    LineCommandCase { "uncomment_leaves_unmarked_line", Command::Comment, Indent::Tabs, "«# a\nb»", "«a\nb»", false },
    LineCommandCase { "uncomment_marker_without_space", Command::Comment, Indent::Tabs, "«#a\n  # b»", "«a\n  b»", false },
    LineCommandCase { "uncomment_behind_indentation", Command::Comment, Indent::Tabs, "«  #a\n\t# b»", "«  a\n\tb»", false },
    LineCommandCase { "comment_at_line_start_before_indentation", Command::Comment, Indent::Tabs, "«a\n  b»", "«# a\n#   b»", false },
    LineCommandCase { "comment_selects_whole_lines", Command::Comment, Indent::Tabs, "x«y»z\nw", "«# xyz\n»w", false },
    LineCommandCase { "comment_several_ranges", Command::Comment, Indent::Tabs, "«a»\nb\n«# c»", "«# a\n»b\n«c»", false },
    LineCommandCase { "comment_caret_sets_no_selection", Command::Comment, Indent::Tabs, "a‸", "# a", false },
    LineCommandCase { "comment_crlf_and_separator", Command::Comment, Indent::Tabs, "«a\r\nb\u2028c»", "«# a\r\n# b\u2028# c»", false },
    // A line holding only blanks up to the end of the text has no marker: it is commented.
    LineCommandCase { "comment_blank_line_at_end", Command::Comment, Indent::Tabs, "a\n«  »", "a\n«#   »", false },
    LineCommandCase { "comment_text_shorter_than_marker_beeps", Command::Comment, Indent::Tabs, "‸", "", true }
), [](const ::testing::TestParamInfo<LineCommandCase>& instance) { return std::string(instance.param.name); });

// The text is not empty here, so the beep comes from the empty marker and not from a text too
// short to hold one, which the last table row covers.
TEST(CommentSelection, AnEmptyMarkerBeepsAndChangesNothing)
{
    TypingAidSettings settings;
    settings.commentString = u"";
    const LineEditPlan answer = planCommentSelection(u"a", { Range { foundation::Utf16Offset(0), foundation::Utf16Offset(1) } }, settings);
    EXPECT_TRUE(answer.beep);
    EXPECT_FALSE(answer.changesText());
}

// The first line decides the direction, so a comparison that minded case would miss "REM" and add
// markers instead of removing them. The marker has no trailing blank, yet the blank behind it is
// expected to go too.
TEST(CommentSelection, MarkerComparedWithoutCase)
{
    TypingAidSettings settings;
    settings.commentString = u"rem";
    const UString text = u"REM a\nRem b";
    // The range of 11 units is the whole text: two lines of 5 and one line feed.
    const LineEditPlan answer = planCommentSelection(text, { Range { foundation::Utf16Offset(0), foundation::Utf16Offset(11) } }, settings);
    UString after = text;
    after.replace(static_cast<size_t>(answer.replaced.location.value), static_cast<size_t>(answer.replaced.length.value), answer.replacement);
    EXPECT_EQ(after, u"a\nb");
}

} // namespace
} // namespace editor
