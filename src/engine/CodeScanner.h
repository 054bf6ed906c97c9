#pragma once
// The text around one cursor position, computed once from a line model: the cursor's line, where
// it starts, its indentation, whether it is a comment line, and the words just before and after
// the cursor. Built per completion request; it looks only at the cursor's line and the two words
// around the cursor. It keeps its line model alive but describes the text as it was when built.

#include "engine/CodeLines.h"
#include "engine/TokenMatcher.h"

#include <memory>
#include <optional>

namespace engine {

class CodeScanner {
public:
    // The word being typed and the range it covers.
    struct Entry {
        foundation::UString text;
        foundation::Range range;
    };

    // `cursor` must lie between 0 and the length of the model's text.
    CodeScanner(std::shared_ptr<CodeLines> lines, foundation::Utf16Offset cursor);

    const std::shared_ptr<CodeLines>& lines() const { return m_lines; }
    const foundation::UString& code() const { return m_code; }
    foundation::Utf16Offset codeLength() const { return m_codeLength; }
    // The cursor's line as the model holds it, without its terminator.
    const foundation::UString& line() const { return m_line; }
    foundation::Utf16Offset cursor() const { return m_cursor; }
    foundation::Utf16Offset cursorPosInLine() const { return m_cursor - m_lineStart; }
    // The cursor is at the end of the text.
    bool eof() const { return m_cursor == m_codeLength; }
    // The line's very first character is "#" (an indented "#" does not count).
    bool isComment() const { return !m_line.empty() && m_line.front() == u'#'; }
    foundation::LineIndex lineIndex() const { return m_lineIndex; }
    foundation::Utf16Offset lineLength() const { return foundation::length(m_line); }
    foundation::Utf16Offset lineStart() const { return m_lineStart; }
    // Leading tabs and spaces of the line.
    foundation::Utf16Offset lineIndent() const { return m_lineIndent; }
    bool atLineStart() const { return m_cursor == m_lineStart; }
    bool atLineEnd() const { return m_cursor == m_lineStart + lineLength(); }
    bool isEmptyLine() const { return m_line.empty(); }
    // The word that ends at the cursor, and the word that begins at it.
    const std::optional<foundation::UString>& precursor() const { return m_precursor; }
    const std::optional<foundation::UString>& postcursor() const { return m_postcursor; }
    bool inWord() const { return m_precursor.has_value() && m_postcursor.has_value(); }
    bool inFrontOfWord() const { return m_postcursor.has_value(); }
    const std::optional<Entry>& entry() const { return m_entry; }

    // The unit just before the word being typed (or just before the cursor when there is none),
    // never below 0.
    foundation::Utf16Offset entryLeadingLocation() const;
    // Runs `matcher` backwards over the text from `entryLeadingLocation()`.
    TokenMatchResult match(const TokenMatcher& matcher) const;
    // How much deeper the cursor stands than line `line`'s indentation: the cursor's column, but
    // no more than its own line's indentation, minus that of `line`. 0 for the cursor's own line;
    // lines past the last count as unindented.
    foundation::Utf16Offset indentationDeltaAtCursor(foundation::LineIndex line) const;
    // The indentation of line `line` as the model holds it now (0 for a line it does not have).
    foundation::Utf16Offset indentationAt(foundation::LineIndex line) const;
    // Prints "-->", the text from 10 units before `position` to 10 after it with "^" at
    // `position`, and "<--" as one line to standard output.
    void logPosition(foundation::Utf16Offset position) const;

private:
    std::shared_ptr<CodeLines> m_lines;
    foundation::UString m_code;
    foundation::Utf16Offset m_codeLength;
    foundation::UString m_line;
    foundation::Utf16Offset m_cursor;
    foundation::LineIndex m_lineIndex;
    foundation::Utf16Offset m_lineStart;
    foundation::Utf16Offset m_lineIndent;
    std::optional<foundation::UString> m_precursor;
    std::optional<foundation::UString> m_postcursor;
    std::optional<Entry> m_entry;
};

} // namespace engine
