// Places of the editor's text in the text of the last compile, across the edit made since.

#include "engine/TextSinceCompile.h"

#include <gtest/gtest.h>

using engine::TextSinceCompile;
using foundation::Utf16Offset;

TEST(TextSinceCompile, CharactersOutsideTheEditMapInsideDoNot)
{
    struct Case {
        const char16_t* present;
        const char16_t* compiled;
        int64_t offset;
        std::optional<int64_t> character; // none: typed since the compile
        int64_t position;
    };
    const Case cases[] = {
        // A line inserted in the middle: before it the same place, after it shifted back.
        { u"a = 1\nlayer.\nb = 2", u"a = 1\nb = 2", 2, 2, 2 },
        { u"a = 1\nlayer.\nb = 2", u"a = 1\nb = 2", 10, std::nullopt, 6 },
        { u"a = 1\nlayer.\nb = 2", u"a = 1\nb = 2", 13, 6, 6 },
        { u"a = 1\nlayer.\nb = 2", u"a = 1\nb = 2", 17, 10, 10 },
        // Text appended at the end: the old end maps, the new text does not.
        { u"x = 1\ny = x.", u"x = 1", 4, 4, 4 },
        { u"x = 1\ny = x.", u"x = 1", 10, std::nullopt, 5 },
        // A dot typed right after a compiled name: the name maps.
        { u"total.", u"total", 4, 4, 4 },
        // Text deleted since: the places around the deletion map past it.
        { u"ab", u"aXYb", 1, 3, 1 },
        // The same text: every character maps to itself; beyond it nothing.
        { u"same", u"same", 3, 3, 3 },
        { u"same", u"same", 4, std::nullopt, 4 },
        // Repeated characters: the common start and end never overlap.
        { u"aaaa", u"aa", 1, 1, 1 },
        { u"aaaa", u"aa", 3, std::nullopt, 2 },
        { u"", u"abc", 0, std::nullopt, 0 },
        { u"abc", u"", 1, std::nullopt, 0 },
        { u"abc", u"abc", -1, std::nullopt, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " of \"" << foundation::toUtf8(c.present) << "\"");
        TextSinceCompile since(c.present, c.compiled);
        EXPECT_EQ(since.unchanged(), std::u16string_view(c.present) == std::u16string_view(c.compiled));
        const std::optional<Utf16Offset> character = since.compiledCharacter(Utf16Offset(c.offset));
        EXPECT_EQ(character.has_value(), c.character.has_value());
        if (character && c.character) {
            EXPECT_EQ(character->value, *c.character);
        }
        EXPECT_EQ(since.compiledPosition(Utf16Offset(c.offset)).value, c.position);
    }
}

TEST(TextSinceCompile, UpToTheCursorComparesOnlyTheTextBeforeIt)
{
    // The same start: every place before the cursor is itself, whatever follows.
    TextSinceCompile same = TextSinceCompile::upTo(Utf16Offset(5), u"a = 1\nchanged", u"a = 1\nb = 2");
    EXPECT_TRUE(same.unchanged());
    EXPECT_EQ(same.compiledCharacter(Utf16Offset(4)), Utf16Offset(4));
    EXPECT_EQ(same.compiledPosition(Utf16Offset(5)).value, 5);
    // A change before the cursor: the whole edit is found as without a cursor.
    TextSinceCompile changed = TextSinceCompile::upTo(Utf16Offset(17), u"a = 1\nlayer.\nb = 2", u"a = 1\nb = 2");
    EXPECT_FALSE(changed.unchanged());
    EXPECT_EQ(changed.compiledCharacter(Utf16Offset(10)), std::nullopt);
    EXPECT_EQ(changed.compiledCharacter(Utf16Offset(13)), Utf16Offset(6));
    // A cursor beyond the compiled text.
    EXPECT_FALSE(TextSinceCompile::upTo(Utf16Offset(6), u"total.", u"total").unchanged());
}
