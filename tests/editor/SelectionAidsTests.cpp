// Double-click selection in code and the boxes around other occurrences of the selected word.

#include "MarkedText.h"
#include "editor/CodeTextCharacters.h"
#include "editor/DoubleClickSelection.h"
#include "editor/EqualWordHighlighting.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

namespace editor {
namespace {

using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;
using testing::writeMarked;

// "‸" stands before the clicked character; "«" and "»" enclose the word range the text system
// proposes (when they are left out, the word is the clicked character alone).
struct DoubleClickCase {
    const char* name;
    std::string click;
    std::string selected;
    bool beep;
};

class DoubleClick : public ::testing::TestWithParam<DoubleClickCase> {};

TEST_P(DoubleClick, SelectsBracketsThroughTheirPartnerAndOneNameOfAChain)
{
    UString text;
    int64_t clicked = -1, wordStart = -1, wordEnd = -1;
    for (char16_t unit : foundation::fromUtf8(GetParam().click)) {
        const int64_t here = static_cast<int64_t>(text.size());
        if (unit == u'‸')
            clicked = here;
        else if (unit == u'«')
            wordStart = here;
        else if (unit == u'»')
            wordEnd = here;
        else
            text.push_back(unit);
    }
    const Range character { Utf16Offset(clicked), Utf16Offset(1) };
    const Range word = wordStart < 0 ? character : Range::fromBounds(Utf16Offset(wordStart), Utf16Offset(wordEnd));
    const DoubleClickSelection answer = selectionRangeForDoubleClick(text, character, word);
    EXPECT_EQ(writeMarked(text, answer.range), GetParam().selected);
    EXPECT_EQ(answer.beep, GetParam().beep);
}

INSTANTIATE_TEST_SUITE_P(Table, DoubleClick, ::testing::Values(
    // The first opening parenthesis of a call with a nested call selects through its own partner.
    DoubleClickCase { "opening_past_nested_pair", "f‸(g(x), y)", "f«(g(x), y)»", false },
    DoubleClickCase { "inner_opening", "f(g‸(x), y)", "f(g«(x)», y)", false },
    DoubleClickCase { "closing_backwards", "a = [1, [2], 3‸]", "a = «[1, [2], 3]»", false },
    DoubleClickCase { "braces", "‸{a: {b: 1}}", "«{a: {b: 1}}»", false },
    DoubleClickCase { "other_kinds_do_not_nest", "‸(a[)]", "«(a[)»]", false },
    // An unmatched bracket beeps and selects only itself.
    DoubleClickCase { "unmatched_closing", "f(x)‸)", "f(x)«)»", true },
    DoubleClickCase { "unmatched_opening", "‸(a", "«(»a", true },
    // The ">" of an arrow is not a bracket: it neither selects back to a "<" nor beeps, and an
    // angle bracket's partner is never an arrow's head.
    DoubleClickCase { "thin_arrow_head", "f = (a) -‸> a", "f = (a) -«>» a", false },
    DoubleClickCase { "fat_arrow_head_after_angle", "x < y =‸> z", "x < y =«>» z", false },
    DoubleClickCase { "angle_skips_arrow_heads", "‸<a -> b => c>", "«<a -> b => c>»", false },
    // Dotted names: only the clicked component, bounded by the word.
    DoubleClickCase { "middle_of_dotted_chain", "«a.b‸b.c»", "a.«bb».c", false },
    DoubleClickCase { "first_of_dotted_chain", "«a‸a.b»", "«aa».b", false },
    DoubleClickCase { "last_of_dotted_chain", "«a.b.‸c»", "a.b.«c»", false },
    DoubleClickCase { "after_colon", "«key:v‸al»", "key:«val»", false },
    DoubleClickCase { "plain_word", "x = «wo‸rd» + 1", "x = «word» + 1", false },
    DoubleClickCase { "word_bounds_the_component", "a.«b‸c».d", "a.«bc».d", false }
), [](const ::testing::TestParamInfo<DoubleClickCase>& instance) { return std::string(instance.param.name); });

struct EqualWordsCase {
    const char* name;
    std::string selected; // the text with the selection marked
    Range visibleLines;   // not found: the whole text
    std::vector<std::string> boxed;
    bool named;
};

class EqualWordsTable : public ::testing::TestWithParam<EqualWordsCase> {};

TEST_P(EqualWordsTable, BoxesOtherVisibleOccurrencesOfTheSelectedWord)
{
    const auto [text, selection] = testing::parseMarked(GetParam().selected);
    const Range visible = GetParam().visibleLines.isNotFound() ? foundation::Range { Utf16Offset(0), foundation::length(text) }
                                                               : GetParam().visibleLines;
    const EqualWords words = equalWordsToSelection(text, rangesForVisibleWords(text, visible), selection);
    std::vector<std::string> boxed;
    for (const Range& box : words.boxes)
        boxed.push_back(writeMarked(text, box));
    EXPECT_EQ(boxed, GetParam().boxed);
    EXPECT_EQ(words.selectedName.has_value(), GetParam().named);
    if (words.selectedName) {
        EXPECT_EQ(*words.selectedName, foundation::substring(text, selection));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EqualWordsTable, ::testing::Values(
    // The argument of a call that occurs again later on the line: the later one is boxed, not
    // the selected one.
    EqualWordsCase { "argument_used_later", "f(«arg») + arg", Range::notFound(), { "f(arg) + «arg»" }, true },
    EqualWordsCase { "every_other_occurrence_in_order", "a = 1\n«a» + a\nb = a", Range::notFound(),
                     { "«a» = 1\na + a\nb = a", "a = 1\na + «a»\nb = a", "a = 1\na + a\nb = «a»" }, true },
    EqualWordsCase { "longer_words_are_not_equal", "«arg» = args + marg", Range::notFound(), {}, true },
    EqualWordsCase { "dotted_parts_are_words", "«x».y = y.x", Range::notFound(), { "x.y = y.«x»" }, true },
    EqualWordsCase { "digits_and_underscores", "«x_1» = x_1 + x_10", Range::notFound(), { "x_1 = «x_1» + x_10" }, true },
    EqualWordsCase { "non_ascii_word", "«café» = café", Range::notFound(), { "café = «café»" }, true },
    // Only the visible lines are searched.
    EqualWordsCase { "outside_visible_lines_not_boxed", "«a» = a\nb = a", Range { Utf16Offset(0), Utf16Offset(6) }, { "a = «a»\nb = a" }, true },
    // Part of a word, an empty selection or more than one word: no name, no boxes.
    EqualWordsCase { "part_of_a_word", "«ar»g + arg", Range::notFound(), {}, false },
    EqualWordsCase { "empty_selection", "arg‸ + arg", Range::notFound(), {}, false },
    EqualWordsCase { "two_words", "«a + b» + a + b", Range::notFound(), {}, false },
    EqualWordsCase { "selection_outside_visible_lines", "a = a\n«a» = 1", Range { Utf16Offset(0), Utf16Offset(6) }, {}, false }
), [](const ::testing::TestParamInfo<EqualWordsCase>& instance) { return std::string(instance.param.name); });

TEST(CharacterQueries, AnswerNoneAtTheEdgesOfTheText)
{
    const UString text = u"ab";
    EXPECT_EQ(characterOnRightOfRange(text, Range { Utf16Offset(0), Utf16Offset(1) }), u'b');
    EXPECT_EQ(characterOnRightOfRange(text, Range { Utf16Offset(2), Utf16Offset(0) }), std::nullopt);
    EXPECT_EQ(characterOnRightOfRange(text, Range { Utf16Offset(1), Utf16Offset(5) }), std::nullopt);
    EXPECT_EQ(characterOnLeftOfRange(text, Range { Utf16Offset(1), Utf16Offset(1) }), u'a');
    EXPECT_EQ(characterOnLeftOfRange(text, Range { Utf16Offset(0), Utf16Offset(0) }), std::nullopt);
    EXPECT_EQ(characterOnLeftOfRange(text, Range::notFound()), std::nullopt);
}

TEST(CharacterQueries, VariableRunsAroundALocation)
{
    const UString text = u"x = foo_1.bar";
    const foundation::CharacterSet& characters = defaultVariableCharacters();
    EXPECT_EQ(variableRangeAtLocation(text, characters, Utf16Offset(6)), (Range { Utf16Offset(4), Utf16Offset(5) }));
    EXPECT_EQ(variableRangeAtLocation(text, characters, Utf16Offset(3)), (Range { Utf16Offset(3), Utf16Offset(0) }));
    EXPECT_EQ(variableRangeAtLocation(text, characters, Utf16Offset(13)), (Range { Utf16Offset(10), Utf16Offset(3) }));
    // The backward run reads in text order.
    EXPECT_EQ(variableStringNextToLocation(text, characters, Utf16Offset(7), false), u"foo");
    EXPECT_EQ(variableStringNextToLocation(text, characters, Utf16Offset(7), true), u"_1");
    EXPECT_TRUE(validVariableCharacter(u"_", characters));
    EXPECT_FALSE(validVariableCharacter(u".", characters));
    // More or fewer than one character is a caller's mistake, told through the program's log.
    testsupport::LogRecorder log("Editor");
    EXPECT_FALSE(validVariableCharacter(u"ab", characters));
    EXPECT_FALSE(validVariableCharacter(u"", characters));
    EXPECT_EQ(log.count("expects a single character"), 2u) << ::testing::PrintToString(log.messages());
}

} // namespace
} // namespace editor
