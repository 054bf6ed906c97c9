#pragma once
// Boundaries a text view moves, deletes and selects by: whole user-perceived characters (an emoji
// sequence, a letter with its marks), words, and paragraphs. Offsets are UTF-16 units; the text is
// read in place, never copied.

#include "platform/foundation/UString.h"

namespace appkit {

// The start of the character before `offset`; 0 at the start.
foundation::Utf16Offset previousCharacterBoundary(foundation::UStringView text, foundation::Utf16Offset offset);
// The end of the character at `offset`; the length at the end.
foundation::Utf16Offset nextCharacterBoundary(foundation::UStringView text, foundation::Utf16Offset offset);
// `range` widened so that it neither starts nor ends inside a character.
foundation::Range characterAlignedRange(foundation::UStringView text, foundation::Range range);

// The word, run of blanks or punctuation mark holding `offset` (an empty range at the end).
foundation::Range wordRangeAt(foundation::UStringView text, foundation::Utf16Offset offset);
// A word step: to the end of the next word (forward) or the start of the previous one.
foundation::Utf16Offset nextWordEnd(foundation::UStringView text, foundation::Utf16Offset offset);
foundation::Utf16Offset previousWordStart(foundation::UStringView text, foundation::Utf16Offset offset);

// The paragraph holding `offset`, with its terminator (CR LF counts as one).
foundation::Range paragraphRangeAt(foundation::UStringView text, foundation::Utf16Offset offset);
// The same without the terminator.
foundation::Range paragraphContentRangeAt(foundation::UStringView text, foundation::Utf16Offset offset);

} // namespace appkit
