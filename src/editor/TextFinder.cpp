/*
 * Compares text and needle one UTF-16 unit at a time after folding the case of both, then picks
 * one match relative to the selection. Folding maps one unit to one unit, so match ranges index
 * the original text directly. The picking relies on the matches being in text order, as
 * findMatches returns them.
 */
#include "editor/TextFinder.h"

#include <unicode/uchar.h>

namespace editor {

using foundation::Range;
using foundation::Utf16Offset;

namespace {

char16_t folded(char16_t unit)
{
    // Surrogates and other units outside the basic letters stay as they are.
    if (unit < 0x80)
        return (unit >= u'A' && unit <= u'Z') ? char16_t(unit - u'A' + u'a') : unit;
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return unit;
    // This is simple folding, one character to one, so "ß" does not match "ss".
    return char16_t(u_foldCase(UChar32(unit), U_FOLD_CASE_DEFAULT) & 0xFFFF);
}

} // namespace

std::vector<Range> findMatches(foundation::UStringView text, foundation::UStringView needle)
{
    std::vector<Range> matches;
    if (needle.empty() || needle.size() > text.size())
        return matches;
    std::u16string pattern(needle.size(), u'\0');
    for (size_t i = 0; i < needle.size(); ++i)
        pattern[i] = folded(needle[i]);
    for (size_t at = 0; at + pattern.size() <= text.size();) {
        size_t i = 0;
        while (i < pattern.size() && folded(text[at + i]) == pattern[i])
            ++i;
        if (i == pattern.size()) {
            matches.push_back(Range { Utf16Offset(int64_t(at)), Utf16Offset(int64_t(pattern.size())) });
            // Going on after the match keeps matches apart: "aa" in "aaaa" is found at 0 and 2,
            // not at 1.
            at += pattern.size();
        } else {
            ++at;
        }
    }
    return matches;
}

std::optional<size_t> matchIndexFrom(const std::vector<Range>& matches, Range selection, bool forward, bool fromStart)
{
    if (matches.empty())
        return std::nullopt;
    // With matches at 2, 10 and 20, each 3 long, and 10 to 13 selected, forward gives index 2,
    // forward with fromStart index 1 and backward index 0.
    if (forward) {
        const Utf16Offset from = fromStart ? selection.location : selection.end();
        for (size_t i = 0; i < matches.size(); ++i)
            if (matches[i].location >= from)
                return i;
        return 0;
    }
    for (size_t i = matches.size(); i-- > 0;)
        if (matches[i].end() <= selection.location)
            return i;
    return matches.size() - 1;
}

} // namespace editor
