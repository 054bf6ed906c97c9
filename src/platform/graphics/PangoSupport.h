#pragma once
// The one Pango context used to measure text outside of drawing (font metrics, bounding
// rectangles). Main thread only, like every view.

#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoContext PangoContext;

namespace graphics {

PangoContext* sharedPangoContext();

// `text` in UTF-8 for Pango, and in `byteOffsets` the byte offset of every UTF-16 offset plus the
// end. The low half of a surrogate pair maps to the byte after the pair, so that no range ever
// splits a character; a lone surrogate becomes U+FFFD.
std::string utf8ForPango(std::u16string_view text, std::vector<int>& byteOffsets);

} // namespace graphics
