/*
 * Re-encodes UTF-16 text as UTF-8 in one pass, recording the bytes written so far before each
 * UTF-16 unit.
 */
#include "platform/graphics/PangoText.h"

#include <glib.h>

namespace graphics {

std::string utf8ForPango(std::u16string_view text, std::vector<int>& byteOffsets)
{
    std::string utf8;
    utf8.reserve(text.size() + 8);
    byteOffsets.clear();
    byteOffsets.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        byteOffsets.push_back(int(utf8.size()));
        char32_t code = text[i];
        bool pair = code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (pair)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        else if (code >= 0xD800 && code < 0xE000)
            code = 0xFFFD;
        char buffer[6];
        utf8.append(buffer, size_t(g_unichar_to_utf8(gunichar(code), buffer)));
        if (pair) {
            // The low half is consumed here and gets an offset of its own, so the map has one
            // entry per unit: "a" followed by U+1F600 gives 0, 1, 5 and the end, 5.
            ++i;
            byteOffsets.push_back(int(utf8.size()));
        }
    }
    byteOffsets.push_back(int(utf8.size()));
    return utf8;
}

} // namespace graphics
