/*
 * Answers questions about lines and ranges from a line model filled at construction. Locations are
 * turned into line indices by the model, and indices into ranges by running from one line's start
 * to the next line's start. The methods for whole ranges and for columns combine these two steps.
 * Ranges that are not found and indices outside the lines come back as not found, whereas a column
 * is clamped into its line.
 */
#include "editor/QKCodeLineNumbersManager.h"

#include <algorithm>

namespace editor {

using foundation::LineIndex;
using foundation::Range;
using foundation::Utf16Offset;

QKCodeLineNumbersManager::QKCodeLineNumbersManager(foundation::TextStorage& textStorage, foundation::NotificationCenter& center)
    : m_codeLines(textStorage, center)
{
    // The live model takes its text from the storage's next edit; the manager answers at once.
    m_codeLines.reset(textStorage.string());
}

int64_t QKCodeLineNumbersManager::lineCount() const
{
    return static_cast<int64_t>(m_codeLines.lines().size());
}

LineIndex QKCodeLineNumbersManager::lineIndexForLocation(Utf16Offset location)
{
    return m_codeLines.lineIndexOnlyLine(location);
}

Range QKCodeLineNumbersManager::lineRangeForLineIndex(LineIndex lineIndex) const
{
    if (lineIndex.value < 0 || lineIndex.value >= lineCount())
        return Range::notFound();
    const Utf16Offset textLength = m_codeLines.codeLength();
    const Utf16Offset start = m_codeLines.locationForLine(lineIndex);
    // The last line is settled before the next line's start is asked for: there is none.
    if (lineIndex.value == lineCount() - 1)
        return Range::fromBounds(start, textLength);
    const Utf16Offset next = m_codeLines.locationForLine(lineIndex + LineIndex(1));
    // A next start that does not lie after this one, or lies past the text, is not used, so the
    // length cannot turn negative.
    return Range::fromBounds(start, next > start && next <= textLength ? next : textLength);
}

std::vector<std::string> QKCodeLineNumbersManager::lineRanges() const
{
    std::vector<std::string> ranges;
    ranges.reserve(static_cast<size_t>(lineCount()));
    for (LineIndex line(0); line.value < lineCount(); ++line) {
        const Range range = lineRangeForLineIndex(line);
        ranges.push_back("{" + std::to_string(range.location.value) + ", " + std::to_string(range.length.value) + "}");
    }
    return ranges;
}

Range QKCodeLineNumbersManager::lineRangeForLocation(Utf16Offset location)
{
    return lineRangeForLineIndex(lineIndexForLocation(location));
}

Range QKCodeLineNumbersManager::lineRangeForRange(Range range)
{
    if (range.isNotFound())
        return Range::notFound();
    const Range first = lineRangeForLocation(range.location);
    const Range last = lineRangeForLocation(range.end());
    return Range::fromBounds(first.location, std::max(first.end(), last.end()));
}

foundation::LineIndices QKCodeLineNumbersManager::lineIndicesForRange(Range range)
{
    if (range.isNotFound())
        return { LineIndex(foundation::kNotFound.value), 0 };
    const LineIndex first = lineIndexForLocation(range.location);
    const LineIndex last = lineIndexForLocation(range.end());
    // An empty range still counts one line.
    return { first, (last - first).value + 1 };
}

Range QKCodeLineNumbersManager::rangeForLineIndex(LineIndex lineIndex, Utf16Offset columnIndex) const
{
    const Range line = lineRangeForLineIndex(lineIndex);
    if (line.isNotFound())
        return Range::notFound();
    const Utf16Offset textLength = foundation::length(m_codeLines.lines()[static_cast<size_t>(lineIndex.value)]);
    // Column 99 on the line "ab" becomes 2, the place just before the terminator.
    const Utf16Offset column = std::clamp(columnIndex, Utf16Offset(0), textLength);
    return Range { line.location + column, Utf16Offset(0) };
}

} // namespace editor
