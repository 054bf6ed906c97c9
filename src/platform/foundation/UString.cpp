/*
 * Converts text between UTF-8 and UTF-16 through ICU strings and walks text line by line. Both
 * conversions return strings that own their characters. The walk backs up to the real start of the
 * line it begins in, then repeatedly looks for the next terminator and hands the caller two
 * ranges, one without it and one with it.
 */
#include "platform/foundation/UString.h"

#include <unicode/unistr.h>

namespace foundation {

UString fromUtf8(std::string_view utf8)
{
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return UString(s.getBuffer(), static_cast<size_t>(s.length()));
}

std::string toUtf8(UStringView text)
{
    // The false says that the text need not end in a NUL. This constructor borrows the characters
    // instead of copying them, so `text` must outlive `s`.
    icu::UnicodeString s(false, text.data(), static_cast<int32_t>(text.size()));
    std::string out;
    s.toUTF8String(out);
    return out;
}

bool isLineTerminator(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

void enumerateLines(UStringView text, Range range, const std::function<void(Range line, Range enclosing)>& visit)
{
    const int64_t size = static_cast<int64_t>(text.size());
    int64_t start = std::clamp<int64_t>(range.location.value, 0, size);
    const int64_t stop = std::clamp<int64_t>(range.end().value, start, size);

    // A range that starts inside a line reports that line from its real start.
    while (start > 0 && !isLineTerminator(text[start - 1]))
        --start;
    // For "a\r\nb" and the range {2, 2}, start 2 sits on the LF, so it moves to 3 and only "b" is
    // reported, with no empty line before it.
    if (start > 0 && text[start - 1] == u'\r' && start < size && text[start] == u'\n')
        ++start; // inside a CR LF pair: the line begins after it

    int64_t lineStart = start;
    while (lineStart < stop) {
        int64_t contentEnd = lineStart;
        while (contentEnd < size && !isLineTerminator(text[contentEnd]))
            ++contentEnd;
        int64_t lineEnd = contentEnd;
        if (lineEnd < size) {
            if (text[lineEnd] == u'\r' && lineEnd + 1 < size && text[lineEnd + 1] == u'\n')
                lineEnd += 2;
            else
                lineEnd += 1;
        }
        visit(Range { Utf16Offset(lineStart), Utf16Offset(contentEnd - lineStart) },
              Range { Utf16Offset(lineStart), Utf16Offset(lineEnd - lineStart) });
        if (lineEnd == lineStart)
            break;
        lineStart = lineEnd;
    }
}

} // namespace foundation
