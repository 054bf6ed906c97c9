#pragma once
// Moving and deleting by words of code. A word step passes one character of any kind and then a
// run of variable characters, so from the end of "a.b" a step left stops before "b", and from
// just after the dot it stops before "a" (the dot is the first character passed).
//
// Every function takes the text, the variable characters and the present selection, and answers
// the new selection (moves) or the range to delete (deletions). Offsets are UTF-16 units; the
// first character passed is a whole user-perceived character, never half of a surrogate pair.

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/UString.h"

namespace editor {

enum class WordScanDirection { Forward, Backward };

// The number of units a word step passes from `location`: forward, the characters starting at
// it; backward, those ending at it. 0 at the end (forward) or the start (backward) of the text.
foundation::Utf16Offset scanString(foundation::UStringView text, const foundation::CharacterSet& variableCharacters,
                                   foundation::Utf16Offset location, WordScanDirection direction);

// The caret one word step left of the selection's start.
foundation::Range moveWordLeft(foundation::UStringView text, const foundation::CharacterSet& variableCharacters, foundation::Range selection);
// The caret one word step right of the selection's start.
foundation::Range moveWordRight(foundation::UStringView text, const foundation::CharacterSet& variableCharacters, foundation::Range selection);
// The selection grown by one word step at its start.
foundation::Range moveWordLeftAndModifySelection(foundation::UStringView text, const foundation::CharacterSet& variableCharacters,
                                                 foundation::Range selection);
// The selection grown by one word step at its end.
foundation::Range moveWordRightAndModifySelection(foundation::UStringView text, const foundation::CharacterSet& variableCharacters,
                                                  foundation::Range selection);
// What a word deletion removes: a non-empty selection alone, otherwise one word step left
// (backward) or right (forward) of the caret.
foundation::Range deleteWordBackwardRange(foundation::UStringView text, const foundation::CharacterSet& variableCharacters,
                                          foundation::Range selection);
foundation::Range deleteWordForwardRange(foundation::UStringView text, const foundation::CharacterSet& variableCharacters,
                                         foundation::Range selection);

} // namespace editor
