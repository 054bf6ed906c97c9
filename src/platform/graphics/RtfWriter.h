#pragma once
// RTF from attributed text, for the clipboard: what other programs (word processors, mail) paste
// when they take rich text.
//
// The writer emits plain RTF 1 in 7-bit ASCII that any reader takes: a font table naming the
// installed family each font is drawn with, a colour table with every foreground colour (the
// reader's automatic colour at index 0 for text without one), and one group per attribute run
// with its font (\fN), size in half points (\fsN), bold where the face is bold (\b) and colour
// (\cfN). Text goes out as:
//   - ASCII letters as they are; "\", "{" and "}" escaped with a backslash;
//   - LF, CR, CR LF, U+2029 and U+0085 as \par, U+2028 as \line, tab as \tab;
//   - every other unit as \uN? with N the UTF-16 unit as a signed 16-bit number (so 0xFFFD is
//     \u-3?), a character outside the BMP as its two surrogates, and "?" for readers without
//     Unicode; NUL, which no reader can hold, is left out.
// Colours lose their alpha (RTF has none); document attributes (page size, margins) are left to
// the reader's defaults.

#include "platform/foundation/Range.h"
#include "platform/graphics/AttributedString.h"

#include <string>

namespace graphics {

// The RTF document of the characters of `text` in `range`.
std::string RTFFromRange(const AttributedString& text, foundation::Range range);
inline std::string RTFFromRange(const AttributedString& text) { return RTFFromRange(text, text.fullRange()); }

} // namespace graphics
