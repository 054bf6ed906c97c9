// Word moves and word deletions over code: one character of any kind, then a run of variable
// characters.

#include "MarkedText.h"
#include "editor/CodeTextCharacters.h"
#include "editor/WordMoves.h"

#include <gtest/gtest.h>

#include <functional>

namespace editor {
namespace {

using foundation::Range;
using testing::parseMarked;
using testing::writeMarked;

enum class Action { Left, Right, LeftModify, RightModify, DeleteBackward, DeleteForward };

struct WordCase {
    const char* name;
    Action action;
    std::string before;
    std::string after;
};

// The marked text after the action: a move shows the new selection, a deletion the text without
// the deleted range and the caret where it was.
std::string perform(Action action, const std::string& before)
{
    const auto [text, selection] = parseMarked(before);
    const foundation::CharacterSet& characters = defaultVariableCharacters();
    switch (action) {
    case Action::Left: return writeMarked(text, moveWordLeft(text, characters, selection));
    case Action::Right: return writeMarked(text, moveWordRight(text, characters, selection));
    case Action::LeftModify: return writeMarked(text, moveWordLeftAndModifySelection(text, characters, selection));
    case Action::RightModify: return writeMarked(text, moveWordRightAndModifySelection(text, characters, selection));
    case Action::DeleteBackward:
    case Action::DeleteForward: {
        const Range deleted = action == Action::DeleteBackward ? deleteWordBackwardRange(text, characters, selection)
                                                               : deleteWordForwardRange(text, characters, selection);
        foundation::UString remaining = text;
        remaining.erase(static_cast<size_t>(deleted.location.value), static_cast<size_t>(deleted.length.value));
        return writeMarked(remaining, Range { deleted.location, foundation::Utf16Offset(0) });
    }
    }
    return {};
}

class WordMoves : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordMoves, MoveTheSelectionByOneWordStep)
{
    EXPECT_EQ(perform(GetParam().action, GetParam().before), GetParam().after) << GetParam().before;
}

INSTANTIATE_TEST_SUITE_P(Table, WordMoves, ::testing::Values(
    // From the end of a dotted name the step stops before its last part; from just after the dot
    // the dot is the first character passed and the step runs through the first part.
    WordCase { "left_from_end_of_dotted_name", Action::Left, "a.b‸", "a.‸b" },
    WordCase { "left_from_after_dot", Action::Left, "a.‸b", "‸a.b" },
    WordCase { "left_passes_one_space_then_word", Action::Left, "foo ‸bar", "‸foo bar" },
    WordCase { "left_passes_only_one_non_variable", Action::Left, "x = ((‸y", "x = (‸(y" },
    WordCase { "left_at_start_stays", Action::Left, "‸abc", "‸abc" },
    WordCase { "left_from_selection_start", Action::Left, "ab «cd»", "‸ab cd" },
    WordCase { "left_over_emoji_whole", Action::Left, "x😀‸", "‸x😀" },
    WordCase { "left_over_combining_mark_whole", Action::Left, "a e\u0301‸", "a ‸e\u0301" },
    WordCase { "right_through_name", Action::Right, "‸foo.bar", "foo‸.bar" },
    WordCase { "right_passes_dot_then_name", Action::Right, "foo‸.bar", "foo.bar‸" },
    WordCase { "right_at_end_stays", Action::Right, "abc‸", "abc‸" },
    WordCase { "right_from_selection_start", Action::Right, "«ab»c d", "abc‸ d" },
    WordCase { "right_over_surrogate_pair_whole", Action::Right, "‸😀x y", "😀x‸ y" },
    WordCase { "left_modify_grows_at_start", Action::LeftModify, "foo.«bar»", "«foo.bar»" },
    WordCase { "left_modify_from_caret", Action::LeftModify, "foo.bar‸", "foo.«bar»" },
    WordCase { "right_modify_scans_from_selection_end", Action::RightModify, "«fo»o bar", "«foo» bar" },
    WordCase { "right_modify_at_end_stays", Action::RightModify, "«ab»", "«ab»" },
    WordCase { "delete_backward_word", Action::DeleteBackward, "foo bar‸", "foo ‸" },
    WordCase { "delete_backward_space_and_word", Action::DeleteBackward, "foo ‸bar", "‸bar" },
    WordCase { "delete_backward_at_start_deletes_nothing", Action::DeleteBackward, "‸foo", "‸foo" },
    WordCase { "delete_backward_one_emoji", Action::DeleteBackward, "😀😀‸", "😀‸" },
    WordCase { "delete_forward_space_and_word", Action::DeleteForward, "foo‸ bar", "foo‸" },
    WordCase { "delete_forward_at_end_deletes_nothing", Action::DeleteForward, "foo‸", "foo‸" },
    // A word deletion over a selection deletes the selection and nothing beside it.
    WordCase { "delete_backward_selection_only", Action::DeleteBackward, "foo «ba»r", "foo ‸r" },
    WordCase { "delete_forward_selection_only", Action::DeleteForward, "«fo»o bar", "‸o bar" }
), [](const ::testing::TestParamInfo<WordCase>& instance) { return std::string(instance.param.name); });

TEST(WordScan, CountsOneCharacterThenVariableCharactersOnly)
{
    const foundation::CharacterSet digits = foundation::CharacterSet::fromCharacters(u"0123456789");
    const foundation::UString text = u"ab12cd";
    // With other variable characters the same text steps differently.
    EXPECT_EQ(scanString(text, digits, foundation::Utf16Offset(1), WordScanDirection::Forward).value, 3);
    EXPECT_EQ(scanString(text, digits, foundation::Utf16Offset(5), WordScanDirection::Backward).value, 3);
    EXPECT_EQ(scanString(text, digits, foundation::Utf16Offset(99), WordScanDirection::Forward).value, 0);
    EXPECT_EQ(scanString(text, digits, foundation::Utf16Offset(-1), WordScanDirection::Backward).value, 0);
}

} // namespace
} // namespace editor
