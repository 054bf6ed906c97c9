#pragma once
// Steps over whole user-perceived characters of UTF-16 text, so that a move or a deletion never
// splits a surrogate pair, an emoji sequence or a letter from its combining marks.

#include "platform/foundation/UString.h"

namespace editor {

// The start of the character that ends at or contains `location` − 1; 0 at the start.
foundation::Utf16Offset previousCharacterBoundary(foundation::UStringView text, foundation::Utf16Offset location);
// The end of the character that starts at or contains `location`; the text's length at the end.
foundation::Utf16Offset nextCharacterBoundary(foundation::UStringView text, foundation::Utf16Offset location);

} // namespace editor
