// Marks for blanks: which characters get one, with which attributes, and where.

#include "MarkedText.h"
#include "editor/InvisibleCharacters.h"
#include "platform/foundation/StringExtras.h"

#include <gtest/gtest.h>

namespace editor {
namespace {

using foundation::Range;
using foundation::Utf16Offset;

struct MarksCase {
    const char* name;
    std::string text; // the selection marked
    InvisibleCharacterOptions options;
    std::string marks; // one character per unit of the text: "-" none, "s" selected mark, "n" normal mark
};

class Marks : public ::testing::TestWithParam<MarksCase> {};

TEST_P(Marks, SelectedBlanksAlwaysShowOthersOnlyWhenShown)
{
    const auto [text, selection] = testing::parseMarked(GetParam().text);
    const auto found = invisibleCharacterMarks(text, foundation::range(text), selection, GetParam().options);
    std::string drawn(text.size(), '-');
    for (const InvisibleCharacterMark& mark : found) {
        const char16_t unit = text[static_cast<size_t>(mark.index.value)];
        EXPECT_EQ(mark.mark, unit == u'\t' ? u'¬' : u'·');
        drawn[static_cast<size_t>(mark.index.value)] = mark.selected ? 's' : 'n';
    }
    EXPECT_EQ(drawn, GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(Table, Marks, ::testing::Values(
    // With invisibles off, selecting "a b" shows the mark between them; deselecting hides it.
    MarksCase { "off_selected_blank_shows", "«a b»", { false, true, true }, "-s-" },
    MarksCase { "off_unselected_blank_hidden", "a b‸", { false, true, true }, "---" },
    MarksCase { "on_every_blank", "\ta b‸", { true, true, true }, "n-n-" },
    MarksCase { "on_selected_and_not", "«\t»a b", { true, true, true }, "s-n-" },
    MarksCase { "no_other_characters", "«a\nb.\r»", { true, true, true }, "-----" },
    // Without attributes a mark is not drawn.
    MarksCase { "no_selected_attributes", "«a b»", { true, true, false }, "---" },
    MarksCase { "no_attributes", " ‸", { true, false, true }, "-" }
), [](const ::testing::TestParamInfo<MarksCase>& instance) { return std::string(instance.param.name); });

TEST(Marks, OnlyTheGivenRange)
{
    const foundation::UString text = u"a b c d";
    const auto found = invisibleCharacterMarks(text, Range { Utf16Offset(2), Utf16Offset(3) }, Range::notFound(), { true, true, true });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().index, Utf16Offset(3));
}

TEST(MarkOrigin, AddsInsetAndFragmentAndCentresASmallerFont)
{
    // 16-pt editor font, marks at 13 pt: raised by 1.5, then rounded up.
    EXPECT_EQ(invisibleCharacterMarkOrigin(10.2, { 5, 20 }, { 4, 6 }, 16, 13), (graphics::Point { 20, 26 }));
    EXPECT_EQ(invisibleCharacterMarkOrigin(10.2, { 5, 20 }, { 4, 6 }, 16, std::nullopt), (graphics::Point { 20, 27 }));
}

} // namespace
} // namespace editor
