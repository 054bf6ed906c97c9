/*
 * Captures one cursor position in the constructor and answers later questions mostly from those
 * copies. The model lookup has to come first, because the line list stays empty until the model is
 * built. Text, cursor line and words are then fixed, while indentationAt reads the model again and
 * can differ from them after an edit.
 */
#include "engine/CodeScanner.h"

#include "platform/foundation/Log.h"

#include "engine/MatcherTable.h"

namespace engine {

using foundation::LineIndex;
using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;

CodeScanner::CodeScanner(std::shared_ptr<CodeLines> lines, Utf16Offset cursor)
    : m_lines(std::move(lines))
    , m_cursor(cursor)
{
    // A lazy or unbuilt model is built by its first lookup, from the text it holds.
    const CodeLines::LinePosition position = m_lines->lineIndex(cursor);
    m_code = m_lines->code();
    m_codeLength = foundation::length(m_code);
    m_lineIndex = position.line;
    m_lineStart = position.character;
    m_line = m_lines->lines()[static_cast<size_t>(position.line.value)];
    m_lineIndent = TMLineIndent(m_line);

    const auto backwards = TMAlphaNumerics().match(m_code, m_codeLength, cursor - Utf16Offset(1), TokenMatcherDirection::Backwards);
    if (backwards) {
        UString word = backwards->tokens.front().text;
        // With the cursor at 10 and 3 units consumed, the range starts at 7 with length 3. The
        // word is copied here because the next statement moves it away.
        m_entry = Entry { word, Range { cursor - backwards->consumed, backwards->consumed } };
        m_precursor = std::move(word);
    }
    const auto forwards = TMAlphaNumerics().match(m_code, m_codeLength, cursor, TokenMatcherDirection::Forwards);
    if (forwards)
        m_postcursor = forwards->tokens.front().text;
}

Utf16Offset CodeScanner::entryLeadingLocation() const
{
    const Utf16Offset start = m_entry ? m_entry->range.location : m_cursor;
    // An entry starting at 7 gives 6; one starting at 0 gives 0, which is the word's own first
    // unit.
    return std::max(start - Utf16Offset(1), Utf16Offset(0));
}

TokenMatchResult CodeScanner::match(const TokenMatcher& matcher) const
{
    return matcher.match(m_code, m_codeLength, entryLeadingLocation(), TokenMatcherDirection::Backwards);
}

Utf16Offset CodeScanner::indentationDeltaAtCursor(LineIndex line) const
{
    if (line == m_lineIndex)
        return Utf16Offset(0);
    // Column 2 on a line indented by 4 counts as 2; against a line indented by 6 the result is -4.
    const Utf16Offset base = std::min(cursorPosInLine(), m_lineIndent);
    return base - indentationAt(line);
}

Utf16Offset CodeScanner::indentationAt(LineIndex line) const
{
    const auto& lines = m_lines->lines();
    if (line.value < 0 || line.value >= static_cast<int64_t>(lines.size()))
        return Utf16Offset(0);
    return TMLineIndent(lines[static_cast<size_t>(line.value)]);
}

void CodeScanner::logPosition(Utf16Offset position) const
{
    // Position 3 in a long text asks for -7 to 13 and is clipped to 0 to 13, so the caret index is
    // 3.
    const Range window = Range { position - Utf16Offset(10), Utf16Offset(20) }.intersection(Range { Utf16Offset(0), m_codeLength });
    const UString text = foundation::substring(m_code, window);
    // The clamp keeps the split index within the excerpt even when the position lies outside the
    // text.
    const auto caret = static_cast<size_t>(std::clamp<int64_t>((position - window.location).value, 0, static_cast<int64_t>(text.size())));
    UString marked;
    marked.append(text, 0, caret);
    marked.push_back(u'^');
    marked.append(text, caret);
    foundation::writeToConsole("-->" + foundation::toUtf8(marked) + "<--\n");
}

} // namespace engine
