/*
 * Works out the range a double-click selects from the text, the clicked character and a proposed
 * word. The clicked unit is first tried as a bracket, whose partner is found by counting nesting
 * outward from it. If it is no bracket, the word is cut down to the part between the nearest dots
 * or colons. Whatever fits neither case gives the proposed word back unchanged.
 */
#include "editor/DoubleClickSelection.h"

#include <optional>

namespace editor {

using foundation::Range;
using foundation::UStringView;
using foundation::Utf16Offset;

namespace {

struct BracketPair {
    char16_t opening;
    char16_t closing;
};

constexpr BracketPair kBrackets[] = { { u'(', u')' }, { u'[', u']' }, { u'{', u'}' }, { u'<', u'>' } };

bool isSeparator(char16_t unit) { return unit == u'.' || unit == u':'; }

char16_t unitAt(UStringView text, int64_t at) { return text[static_cast<size_t>(at)]; }

// A bracket unit, ignoring the heads of arrows.
bool isBracketUnit(UStringView text, int64_t at, char16_t bracket)
{
    // In "<a->b>" the ">" of the arrow neither closes the pair nor counts as nesting.
    return unitAt(text, at) == bracket && !(bracket == u'>' && isArrowHead(text, Utf16Offset(at)));
}

// The partner of the bracket at `at`, counting nesting of the same kind only.
std::optional<int64_t> partnerOf(UStringView text, int64_t at, const BracketPair& pair, bool forward)
{
    // Searching backward swaps the roles: another closing bracket then nests deeper and an opening
    // one is the partner.
    const char16_t same = forward ? pair.opening : pair.closing;
    const char16_t partner = forward ? pair.closing : pair.opening;
    int64_t depth = 0;
    const int64_t size = static_cast<int64_t>(text.size());
    for (int64_t i = forward ? at + 1 : at - 1; i >= 0 && i < size; i += forward ? 1 : -1) {
        if (isBracketUnit(text, i, same)) {
            ++depth;
        } else if (isBracketUnit(text, i, partner)) {
            // In "(a(b)c)" from the bracket at 0, the one at 2 raises the depth to 1, the one at 4
            // lowers it to 0, and the one at 6 is returned.
            if (depth == 0)
                return i;
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace

bool isArrowHead(UStringView text, Utf16Offset location)
{
    const int64_t at = location.value;
    if (at <= 0 || at >= static_cast<int64_t>(text.size()) || unitAt(text, at) != u'>')
        return false;
    const char16_t before = unitAt(text, at - 1);
    return before == u'-' || before == u'=';
}

DoubleClickSelection selectionRangeForDoubleClick(UStringView text, Range clickedCharacter, Range wordRange)
{
    const int64_t p = clickedCharacter.location.value;
    // This check comes before any read of the text at p, since unitAt does not test its index.
    if (p < 0 || p >= static_cast<int64_t>(text.size()))
        return { wordRange };

    for (const BracketPair& pair : kBrackets) {
        const bool opening = isBracketUnit(text, p, pair.opening);
        const bool closing = isBracketUnit(text, p, pair.closing);
        if (!opening && !closing)
            continue;
        if (auto partner = partnerOf(text, p, pair, opening))
            return { opening ? Range::fromBounds(Utf16Offset(p), Utf16Offset(*partner + 1))
                             : Range::fromBounds(Utf16Offset(*partner), Utf16Offset(p + 1)) };
        return { clickedCharacter, true };
    }

    // A name of a dotted chain: the component between separators, bounded by the word.
    if (wordRange.isNotFound() || p < wordRange.location.value || p >= wordRange.end().value)
        return { wordRange };
    // For a click at 3 in "a.bc.d", with the word 0 to 6, start stops at 2 and end at 4, which
    // selects "bc".
    int64_t start = p;
    while (start > wordRange.location.value && !isSeparator(unitAt(text, start - 1)))
        --start;
    int64_t end = p + 1;
    while (end < wordRange.end().value && !isSeparator(unitAt(text, end)))
        ++end;
    const bool separatorMet = start > wordRange.location.value || end < wordRange.end().value;
    return { separatorMet ? Range::fromBounds(Utf16Offset(start), Utf16Offset(end)) : wordRange };
}

} // namespace editor
