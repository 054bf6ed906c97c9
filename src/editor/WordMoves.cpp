/*
 * Works out the ranges for moving, extending and deleting by words, without changing the text or
 * keeping any state. Each command rests on one scan that answers a distance, not a position:
 * leftward commands subtract it from the selection's start, rightward ones add it. The caller
 * applies the range that comes back.
 */
#include "editor/WordMoves.h"

#include "editor/CharacterBoundaries.h"

#include <algorithm>

namespace editor {

using foundation::Range;
using foundation::UStringView;
using foundation::Utf16Offset;

Utf16Offset scanString(UStringView text, const foundation::CharacterSet& variableCharacters, Utf16Offset location,
                       WordScanDirection direction)
{
    const int64_t size = static_cast<int64_t>(text.size());
    // Keeps the indexing below inside the text when the location lies outside it.
    const int64_t at = std::clamp<int64_t>(location.value, 0, size);
    if (direction == WordScanDirection::Forward) {
        if (at >= size)
            return Utf16Offset(0);
        // The first character passes untested, so a step advances even from punctuation: in
        // "foo(bar" from 3, "(" and then "bar" pass, giving 4.
        int64_t end = nextCharacterBoundary(text, Utf16Offset(at)).value;
        while (end < size && variableCharacters.contains(text[static_cast<size_t>(end)]))
            ++end;
        return Utf16Offset(end - at);
    }
    if (at <= 0)
        return Utf16Offset(0);
    int64_t start = previousCharacterBoundary(text, Utf16Offset(at)).value;
    // The bound is tested first, so the unit before the text is never read.
    while (start > 0 && variableCharacters.contains(text[static_cast<size_t>(start - 1)]))
        --start;
    return Utf16Offset(at - start);
}

namespace {

Utf16Offset backwardCount(UStringView text, const foundation::CharacterSet& characters, Range selection)
{
    return scanString(text, characters, selection.location, WordScanDirection::Backward);
}

Utf16Offset forwardCount(UStringView text, const foundation::CharacterSet& characters, Utf16Offset from)
{
    return scanString(text, characters, from, WordScanDirection::Forward);
}

} // namespace

Range moveWordLeft(UStringView text, const foundation::CharacterSet& variableCharacters, Range selection)
{
    return Range { selection.location - backwardCount(text, variableCharacters, selection), Utf16Offset(0) };
}

Range moveWordRight(UStringView text, const foundation::CharacterSet& variableCharacters, Range selection)
{
    // Measured from the start even when text is selected: in "foo bar baz", {4, 3} gives a caret
    // at 7.
    return Range { selection.location + forwardCount(text, variableCharacters, selection.location), Utf16Offset(0) };
}

Range moveWordLeftAndModifySelection(UStringView text, const foundation::CharacterSet& variableCharacters, Range selection)
{
    const Utf16Offset count = backwardCount(text, variableCharacters, selection);
    // Adding the count to the length keeps the end fixed: in "foo bar", {4, 3} becomes {0, 7}.
    return Range { selection.location - count, selection.length + count };
}

Range moveWordRightAndModifySelection(UStringView text, const foundation::CharacterSet& variableCharacters, Range selection)
{
    return Range { selection.location, selection.length + forwardCount(text, variableCharacters, selection.end()) };
}

Range deleteWordBackwardRange(UStringView text, const foundation::CharacterSet& variableCharacters, Range selection)
{
    // With text selected, the deletion takes the selection and nothing beside it.
    if (selection.length.value > 0)
        return selection;
    const Utf16Offset count = backwardCount(text, variableCharacters, selection);
    // The range ends at the caret; at the text's start the count is 0 and the range empty.
    return Range { selection.location - count, count };
}

Range deleteWordForwardRange(UStringView text, const foundation::CharacterSet& variableCharacters, Range selection)
{
    if (selection.length.value > 0)
        return selection;
    return Range { selection.location, forwardCount(text, variableCharacters, selection.location) };
}

} // namespace editor
