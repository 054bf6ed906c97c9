#pragma once
// Text as the platform's string class holds it: UTF-16 code units, indexed by `Utf16Offset`.
// Conversions to and from UTF-8 and the by-lines enumeration live here.

#include "platform/foundation/Range.h"

#include <functional>
#include <string>
#include <string_view>

namespace foundation {

using UString = std::u16string;
using UStringView = std::u16string_view;

UString fromUtf8(std::string_view utf8);
std::string toUtf8(UStringView text);

inline Utf16Offset length(UStringView text) { return Utf16Offset(static_cast<int64_t>(text.size())); }
inline char16_t unitAt(UStringView text, Utf16Offset offset) { return text[static_cast<size_t>(offset.value)]; }
inline UString substring(UStringView text, Range range)
{
    return UString(text.substr(static_cast<size_t>(range.location.value), static_cast<size_t>(range.length.value)));
}

// True for the units that end a line in the platform's by-lines enumeration: LF, CR (alone or
// followed by LF), U+0085, U+2028 and U+2029.
bool isLineTerminator(char16_t unit);

// Calls `visit` for every line that starts inside `range`, in order, with the line's content range
// (without its terminator) and its enclosing range (with it). A line that runs past the end of
// `range` is reported whole; a CR LF pair is one terminator. An empty range reports nothing.
void enumerateLines(UStringView text, Range range, const std::function<void(Range line, Range enclosing)>& visit);

} // namespace foundation
