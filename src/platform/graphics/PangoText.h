#pragma once
// Text handed to Pango: UTF-8 with a map from UTF-16 offsets (the unit of every character range)
// to its byte offsets.

#include <string>
#include <string_view>
#include <vector>

namespace graphics {

// `text` in UTF-8 for Pango, and in `byteOffsets` the byte offset of every UTF-16 offset plus the
// end. The low half of a surrogate pair maps to the byte after the pair, so that no range ever
// splits a character; a lone surrogate becomes U+FFFD.
std::string utf8ForPango(std::u16string_view text, std::vector<int>& byteOffsets);

} // namespace graphics
