// Typing aids over text and selection: closing pairs, wrapping, stepping over, re-indenting "}",
// deleting empty pairs, indentation after Return, and what Tab inserts.

#include "MarkedText.h"
#include "editor/TypingAids.h"

#include <gtest/gtest.h>

namespace editor {
namespace {

using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;
using testing::parseMarked;
using testing::writeMarked;

// Named settings combinations, so that a table row can hold one short value; settingsFor turns it
// into the settings that reach the functions under test.
enum class Setup { AutoClose, AutoCloseOff, IndentBraces, IndentOnly, SpacesTwo, SpacesFourStops };

// Starts from default-constructed settings and changes only what the setup names, so the tables
// also depend on those defaults. The AutoClose rows expect brackets to close and Return to add no
// indentation with nothing set here; a changed default would break them.
TypingAidSettings settingsFor(Setup setup)
{
    TypingAidSettings settings;
    switch (setup) {
    case Setup::AutoClose: break;
    case Setup::AutoCloseOff: settings.autoCloseCharactersEnabled = false; break;
    case Setup::IndentBraces:
        settings.indentNewLinesAutomatically = true;
        settings.indentBracesAutomatically = true;
        break;
    case Setup::IndentOnly: settings.indentNewLinesAutomatically = true; break;
    case Setup::SpacesTwo:
        settings.indentNewLinesAutomatically = true;
        settings.indentBracesAutomatically = true;
        settings.indentWithSpaces = true;
        settings.spacesPerTab = 2;
        break;
    // Brace indentation stays off here, unlike in SpacesTwo, so this setup covers tab stops
    // through the "->" rule alone.
    case Setup::SpacesFourStops:
        settings.indentNewLinesAutomatically = true;
        settings.indentWithSpaces = true;
        settings.usesTabStops = true;
        settings.spacesPerTab = 4;
        break;
    }
    return settings;
}

// The marked text after carrying out the plan for `typed`.
std::string typeInto(const std::string& before, const std::string& typed, Setup setup)
{
    // The marks are taken out before planning: the planner sees the bare text, and the selection
    // counts UTF-16 units in it.
    const auto [text, selection] = parseMarked(before);
    const UString typedText = foundation::fromUtf8(typed);
    const TypedTextPlan plan = planTypedText(text, selection, typedText, settingsFor(setup));
    UString after = text;
    // The plan only describes the edit; this switch carries it out. InsertTyped and InsertPlainly
    // give the same text here, so a table row can't tell one from the other.
    switch (plan.kind) {
    case TypedTextPlan::Kind::InsertTyped:
    case TypedTextPlan::Kind::InsertPlainly:
        after.replace(static_cast<size_t>(selection.location.value), static_cast<size_t>(selection.length.value), typedText);
        // The caret is worked out from the old selection start plus the typed length, not read
        // from the plan, so plan.selection goes unchecked for these two kinds.
        return writeMarked(after, Range { selection.location + foundation::length(typedText), Utf16Offset(0) });
    // Nothing is inserted: in "(a‸)" the typed ")" only moves the caret from 2 to 3.
    case TypedTextPlan::Kind::StepOver:
        return writeMarked(after, plan.selection);
    case TypedTextPlan::Kind::Replace:
        // The planned range can be wider than the selection. In brace_over_selection the selection
        // starts at 4, but the two blanks from 2 on must go as well. plan.selection counts in the
        // text after this replacement, so it is applied last.
        after.replace(static_cast<size_t>(plan.range.location.value), static_cast<size_t>(plan.range.length.value), plan.replacement);
        return writeMarked(after, plan.selection);
    }
    // Reached only for a kind the switch doesn't handle. The empty string matches no row, since
    // each expected text carries at least a caret mark, so such a plan fails its test.
    return {};
}

// In before and after, "‸" marks a caret and "«»" enclose a selection. The name becomes part of
// the test's name, so it must be unique in its table and keep to letters, digits and underscores.
struct TypingCase {
    const char* name;
    Setup setup;
    std::string before;
    std::string typed;
    std::string after;
};

class TypedText : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypedText, GivesTheExpectedTextAndSelection)
{
    const TypingCase& c = GetParam();
    // One comparison checks text and selection together, because the marks are part of the string.
    EXPECT_EQ(typeInto(c.before, c.typed, c.setup), c.after) << c.before << " + " << c.typed;
}

// Brace matching has to count nesting. In brace_skips_closed_pairs the inner "}" already closes
// the inner "{", so the typed one belongs to the outer "{" in column 0 and the tab before it goes.
INSTANTIATE_TEST_SUITE_P(Table, TypedText, ::testing::Values(
    // Brackets close unless a name follows.
    TypingCase { "paren_before_letter_alone", Setup::AutoClose, "‸x", "(", "(‸x" },
    TypingCase { "paren_before_space_closed", Setup::AutoClose, "‸ x", "(", "(‸) x" },
    TypingCase { "paren_at_end_closed", Setup::AutoClose, "f‸", "(", "f(‸)" },
    TypingCase { "brace_closed", Setup::AutoClose, "a = ‸", "{", "a = {‸}" },
    // Quotes do not close after a name character or the same quote, and step over a quote.
    TypingCase { "quote_after_letter_alone", Setup::AutoClose, "it‸", "'", "it'‸" },
    TypingCase { "quote_after_digit_alone", Setup::AutoClose, "1‸", "'", "1'‸" },
    TypingCase { "quote_after_underscore_alone", Setup::AutoClose, "_‸", "'", "_'‸" },
    TypingCase { "quote_after_same_quote_alone", Setup::AutoClose, "x = '‸", "'", "x = ''‸" },
    TypingCase { "quote_steps_over_quote", Setup::AutoClose, "'a‸'", "'", "'a'‸" },
    TypingCase { "quote_at_start_closed", Setup::AutoClose, "‸", "'", "'‸'" },
    TypingCase { "double_quote_after_space_closed", Setup::AutoClose, "s = ‸", "\"", "s = \"‸\"" },
    TypingCase { "double_quote_before_name_alone", Setup::AutoClose, "‸x", "\"", "\"‸x" },
    // A closing bracket steps over the same closing bracket, except at location 0.
    TypingCase { "closing_steps_over", Setup::AutoClose, "(a‸)", ")", "(a)‸" },
    TypingCase { "closing_at_zero_inserted", Setup::AutoClose, "‸)", ")", ")‸)" },
    TypingCase { "closing_other_kind_inserted", Setup::AutoClose, "[a‸)", "]", "[a]‸)" },
    TypingCase { "other_text_plain", Setup::AutoClose, "a‸", "b", "ab‸" },
    // An opening character typed over a selection wraps it and keeps it selected, even with
    // auto-closing off.
    TypingCase { "wrap_in_brackets", Setup::AutoClose, "x = «foo»", "[", "x = [«foo»]" },
    TypingCase { "wrap_with_closing_off", Setup::AutoCloseOff, "x = «foo»", "[", "x = [«foo»]" },
    TypingCase { "wrap_in_quotes", Setup::AutoClose, "«a b»", "'", "'«a b»'" },
    TypingCase { "closing_over_selection_replaces", Setup::AutoClose, "«ab»", ")", ")‸" },
    TypingCase { "no_closing_when_off", Setup::AutoCloseOff, "f‸", "(", "f(‸" },
    // A "}" on a blank line takes the indentation of the "{" it closes.
    TypingCase { "brace_takes_open_line_indent", Setup::IndentBraces, "\tif {\n\t\tx\n  ‸", "}", "\tif {\n\t\tx\n\t}‸" },
    TypingCase { "brace_skips_closed_pairs", Setup::IndentBraces, "{\n\t{\n\t}\n\t‸", "}", "{\n\t{\n\t}\n}‸" },
    TypingCase { "brace_keeps_rest_of_line", Setup::IndentBraces, "  {\n\t‸x\ny", "}", "  {\n  }‸x\ny" },
    TypingCase { "brace_empties_unindented_last_line", Setup::IndentBraces, "a {\n\t‸", "}", "a {\n}‸" },
    TypingCase { "brace_over_selection", Setup::IndentBraces, "{\n  «x»\ny", "}", "{\n}‸\ny" },
    TypingCase { "brace_without_match_plain", Setup::IndentBraces, "  ‸", "}", "  }‸" },
    TypingCase { "brace_after_code_steps_over", Setup::IndentBraces, "a {b‸}", "}", "a {b}‸" },
    TypingCase { "brace_after_code_typed", Setup::IndentBraces, "a {b‸", "}", "a {b}‸" },
    TypingCase { "brace_crlf_lines", Setup::IndentBraces, "\tf {\r\n\t\tx\r\n\t\t‸\r\n", "}", "\tf {\r\n\t\tx\r\n\t}‸\r\n" }
), [](const ::testing::TestParamInfo<TypingCase>& instance) { return std::string(instance.param.name); });

// Checks the plan itself, because typeInto shows only the resulting text and would accept a wider
// replacement with the same outcome. A plain TEST can reuse the suite name, since the table's
// tests run as Table/TypedText.
TEST(TypedText, ReindentingABraceIsOneEdit)
{
    // Emptying the line and typing the "}" happen in one replacement, so one Undo restores the
    // line as it was.
    const UString text = u"a {\n\t";
    const TypedTextPlan plan = planTypedText(text, Range { Utf16Offset(5), Utf16Offset(0) }, u"}", settingsFor(Setup::IndentBraces));
    EXPECT_EQ(plan.kind, TypedTextPlan::Kind::Replace);
    // The tab on the second line is at offset 4, after "a {" and the line break. Only that unit is
    // replaced, and as the "{" line has no indentation, the replacement is the bare brace.
    EXPECT_EQ(plan.range, (Range { Utf16Offset(4), Utf16Offset(1) }));
    EXPECT_EQ(plan.replacement, u"}");
}

struct DeletionCase {
    const char* name;
    Setup setup;
    std::string text; // the caret stands after the character Backspace deletes
    // nullopt means that there is no pair to delete and the function leaves the deletion as it was
    // asked for.
    std::optional<Range> deleted;
};

class EmptyPairDeletion : public ::testing::TestWithParam<DeletionCase> {};

TEST_P(EmptyPairDeletion, RemovesBothCharactersOfAnEmptyPairOnly)
{
    const auto [text, caret] = parseMarked(GetParam().text);
    // The range an ordinary Backspace would delete: the one UTF-16 unit before the caret. Rows
    // therefore need a caret at 1 or later. For "f(‸)" it is location 1, length 1, and the
    // expected answer widens it to length 2.
    const Range backspace { caret.location - Utf16Offset(1), Utf16Offset(1) };
    EXPECT_EQ(emptyPairDeletion(text, backspace, u"", settingsFor(GetParam().setup)), GetParam().deleted);
}

INSTANTIATE_TEST_SUITE_P(Table, EmptyPairDeletion, ::testing::Values(
    DeletionCase { "parentheses", Setup::AutoClose, "f(‸)", Range { Utf16Offset(1), Utf16Offset(2) } },
    DeletionCase { "quotes", Setup::AutoClose, "'‸'", Range { Utf16Offset(0), Utf16Offset(2) } },
    DeletionCase { "not_empty", Setup::AutoClose, "(‸x)", std::nullopt },
    DeletionCase { "opening_at_end", Setup::AutoClose, "(‸", std::nullopt },
    DeletionCase { "mismatched_pair", Setup::AutoClose, "(‸]", std::nullopt },
    DeletionCase { "auto_close_off", Setup::AutoCloseOff, "(‸)", std::nullopt }
), [](const ::testing::TestParamInfo<DeletionCase>& instance) { return std::string(instance.param.name); });

// Both calls use "()" with auto-closing on, so the refusal can come only from the shape of the
// edit: first two characters deleted at once, then "(" replaced by "x" rather than deleted.
TEST(EmptyPairDeletion, OnlyForASingleCharacterDeleted)
{
    const TypingAidSettings settings;
    EXPECT_EQ(emptyPairDeletion(u"()", Range { Utf16Offset(0), Utf16Offset(2) }, u"", settings), std::nullopt);
    EXPECT_EQ(emptyPairDeletion(u"()", Range { Utf16Offset(0), Utf16Offset(1) }, u"x", settings), std::nullopt);
}

struct NewlineCase {
    const char* name;
    Setup setup;
    std::string before; // the caret where Return is pressed
    std::string after;
};

class Newline : public ::testing::TestWithParam<NewlineCase> {};

TEST_P(Newline, IndentsTheNewLine)
{
    const auto [text, caret] = parseMarked(GetParam().before);
    UString after = text;
    // The break goes in first because planNewline is given the text that already holds it and the
    // location just after it.
    after.insert(static_cast<size_t>(caret.location.value), u"\n");
    Utf16Offset at = caret.location + Utf16Offset(1);
    const NewlinePlan plan = planNewline(after, at, settingsFor(GetParam().setup));
    after.insert(static_cast<size_t>(at.value), plan.beforeCaret);
    at += foundation::length(plan.beforeCaret);
    // Inserted at the caret without moving it, so this part ends up behind. For "\tb {‸}" the
    // break puts the caret at 5, two tabs move it to 7, and "\n\t" then pushes the "}" onto its
    // own line.
    after.insert(static_cast<size_t>(at.value), plan.afterCaret);
    EXPECT_EQ(writeMarked(after, Range { at, Utf16Offset(0) }), GetParam().after);
}

// New indentation is added to what the line already has. In arrow_indents_one_level the two spaces
// stay and a tab follows; in spaces_pad_to_tab_stop two kept spaces need only two more to reach
// column 4.
INSTANTIATE_TEST_SUITE_P(Table, Newline, ::testing::Values(
    NewlineCase { "keeps_indentation", Setup::IndentOnly, "\t  x‸", "\t  x\n\t  ‸" },
    NewlineCase { "arrow_indents_one_level", Setup::IndentOnly, "  a ->‸", "  a ->\n  \t‸" },
    NewlineCase { "arrow_with_space", Setup::IndentOnly, "a -> ‸", "a -> \n\t‸" },
    NewlineCase { "assignment_indents", Setup::IndentOnly, "a =‸", "a =\n\t‸" },
    NewlineCase { "indentation_from_the_line_before_the_caret", Setup::IndentOnly, "  a\nb‸", "  a\nb\n‸" },
    NewlineCase { "split_line_keeps_indent", Setup::IndentOnly, "  ab‸cd", "  ab\n  ‸cd" },
    NewlineCase { "off_inserts_only_the_break", Setup::AutoClose, "  a ->‸", "  a ->\n‸" },
    // Between braces: the caret on an indented line, the "}" on its own line one level out.
    NewlineCase { "between_braces", Setup::IndentBraces, "a {‸}", "a {\n\t‸\n}" },
    NewlineCase { "between_nested_braces", Setup::IndentBraces, "\tb {‸}", "\tb {\n\t\t‸\n\t}" },
    NewlineCase { "after_brace_with_trailing_blank", Setup::IndentBraces, "a { ‸", "a { \n\t‸" },
    NewlineCase { "brace_flag_off", Setup::IndentOnly, "a {‸}", "a {\n‸}" },
    // Spaces hold no tab characters: the "}" line gets no indentation, and nothing loops.
    NewlineCase { "between_braces_with_spaces", Setup::SpacesTwo, "a {‸}", "a {\n  ‸\n}" },
    NewlineCase { "spaces_pad_to_tab_stop", Setup::SpacesFourStops, "  x ->‸", "  x ->\n    ‸" }
), [](const ::testing::TestParamInfo<NewlineCase>& instance) { return std::string(instance.param.name); });

// The settings build up from one check to the next, so the order of the assignments matters.
TEST(TabInsertion, TabOrSpacesToTheNextStop)
{
    TypingAidSettings settings;
    EXPECT_EQ(tabInsertion(u"ab", Utf16Offset(2), settings), u"\t");
    settings.indentWithSpaces = true;
    // Spaces are on but spacesPerTab still has its default, and the expected insertion is empty,
    // not a tab.
    EXPECT_EQ(tabInsertion(u"ab", Utf16Offset(2), settings), u"");
    settings.spacesPerTab = 4;
    // Without tab stops the full width goes in, whatever the column: four spaces even at column 2.
    EXPECT_EQ(tabInsertion(u"ab", Utf16Offset(2), settings), u"    ");
    settings.usesTabStops = true;
    // The column counts from the line start: offset 4 is column 2, so two spaces reach the stop at
    // 4. Counted from the start of the text it would be four.
    EXPECT_EQ(tabInsertion(u"x\nab", Utf16Offset(4), settings), u"  ");
    // U+2028 ends a line too, which makes offset 6 column 4. A caret already on a stop goes on to
    // the next one, so four spaces are expected, not none.
    EXPECT_EQ(tabInsertion(u"x\u2028abcd", Utf16Offset(6), settings), u"    ");
}

TEST(IndentationOfLine, IsTheLeadingWhiteSpaceOfTheLineHoldingTheLocation)
{
    // The location is inside the leading white space, yet the whole of it comes back, not just the
    // part before the location.
    EXPECT_EQ(indentationOfLine(u"\t  x\n y", Utf16Offset(1)), u"\t  ");
    // The end of the text is a valid location and belongs to the last line.
    EXPECT_EQ(indentationOfLine(u"\t  x\n y", Utf16Offset(7)), u" ");
    EXPECT_EQ(indentationOfLine(u"  a\u2028\tb", Utf16Offset(5)), u"\t");
    // After a final CRLF the location is on a new, empty line, so the two spaces of the line
    // before don't count.
    EXPECT_EQ(indentationOfLine(u"  a\r\n", Utf16Offset(5)), u"");
    EXPECT_EQ(indentationOfLine(u"", Utf16Offset(0)), u"");
}

} // namespace
} // namespace editor
