#pragma once
// Line questions about a text view's text: how many lines, which line holds a location, the
// character range of a line, the lines of a range. Answers come from a live line model that
// follows every character edit of the text storage, so no question re-reads the whole text.
//
// Line indices are 0-based; ranges are UTF-16 character ranges. A line's range includes its
// terminator (LF, CR, CR LF, U+0085, U+2028, U+2029); the last line runs to the end of the text,
// and a text that is empty or ends with a terminator has an empty last line at its end.

#include "engine/CodeLines.h"
#include "platform/foundation/StringExtras.h"
#include "platform/foundation/TextStorage.h"

#include <string>
#include <vector>

namespace editor {

class QKCodeLineNumbersManager {
public:
    // Follows `textStorage` (the text view's) from its present text on. The storage and the
    // notification centre must outlive the manager, as the text view's own storage does.
    explicit QKCodeLineNumbersManager(foundation::TextStorage& textStorage,
                                      foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter());

    engine::CodeLines& codeLines() { return m_codeLines; }

    int64_t lineCount() const;
    // The line holding `location`; locations past the end belong to the last line.
    foundation::LineIndex lineIndexForLocation(foundation::Utf16Offset location);
    // The line's range, or not found (with length 0) for an index outside the lines.
    foundation::Range lineRangeForLineIndex(foundation::LineIndex lineIndex) const;
    // Every line's range as "{location, length}", in order.
    std::vector<std::string> lineRanges() const;
    foundation::Range lineRangeForLocation(foundation::Utf16Offset location);
    // From the start of the line of the range's location to the end of the line of its end.
    // Not found for a range that is not found.
    foundation::Range lineRangeForRange(foundation::Range range);
    // (first line, last line − first line + 1) with first and last the lines of the range's
    // location and end; (not found, 0) for a range that is not found.
    foundation::LineIndices lineIndicesForRange(foundation::Range range);
    // The empty range at `columnIndex` of line `lineIndex`, the column clamped between the line's
    // start and the end of its text (before its terminator). Not found for a line outside the
    // lines, so a report without a position marks nothing.
    foundation::Range rangeForLineIndex(foundation::LineIndex lineIndex, foundation::Utf16Offset columnIndex) const;

private:
    engine::CodeLines m_codeLines;
};

} // namespace editor
