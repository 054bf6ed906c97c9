#pragma once
// One version of an editor's text as lines: the text, the text of every line (without its
// terminator), a table of the offsets at which the lines start, and a count of every word.
// Offsets are UTF-16 units, lines are indexes into `lines()`.
//
// Three kinds of model exist: a live one that follows every character edit of a text storage,
// a snapshot copied from another model (follows nothing), and a lazy one that only stores its
// text until it is first asked for a line.
//
// Lines are those of foundation::enumerateLines (LF, CR, CR LF, U+0085, U+2028, U+2029 end a
// line). When the text is empty or its last unit is in the newline character set (U+000A to
// U+000D, U+0085, U+2028, U+2029) the model has one more, empty line starting at the text's end.

#include "engine/LineList.h"
#include "engine/Location.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextStorage.h"
#include "platform/foundation/UString.h"

#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {

class CodeLines {
public:
    // The line holding an offset and the offset at which that line starts.
    struct LinePosition {
        foundation::LineIndex line;
        foundation::Utf16Offset character;
        bool operator==(const LinePosition&) const = default;
    };
    using WordCounts = std::unordered_map<foundation::UString, int64_t>;
    // The text of every line, in chunks: a Return near the top does not move every later line.
    using LineList = engine::LineList;

    // Bytes per entry of the line-start table, and the spare room added whenever it is allocated
    // or grown, so that typing new lines seldom reallocates.
    static constexpr int64_t INT_SIZE = 8;
    static constexpr int64_t BUFFER_BLOCK_SIZE = 8192;

    // No code: an empty, unbuilt model. Code with `lazy`: stored, built on first line lookup.
    // Code without `lazy`: built at once.
    explicit CodeLines(std::optional<foundation::UString> code, bool lazy = false);
    // A live model over `textStorage`. It does not read the present text: it receives the whole
    // text with the storage's first character edit.
    explicit CodeLines(foundation::TextStorage& textStorage,
                       foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter());
    // A snapshot of `source`: the same text, lines, words and table, sharing nothing with it and
    // following no text storage.
    explicit CodeLines(const CodeLines& source);
    CodeLines& operator=(const CodeLines&) = delete;
    ~CodeLines();

    // Models made so far in this process; each model's serial number is the count before it.
    static int64_t instances();
    int64_t instanceNr() const { return m_instanceNr; }

    // The whole text. After an edit the first call copies it out of the stored text, which keeps
    // a gap at the edit (a live model is read and edited on one thread).
    const foundation::UString& code() const;
    // The length of code(), without copying the text.
    foundation::Utf16Offset codeLength() const { return foundation::Utf16Offset(textLength()); }
    // Empty until built; at least one entry afterwards.
    const LineList& lines() const { return m_lines; }
    // Occurrences of every counted word. Empty until built.
    const WordCounts& words() const { return m_words; }
    bool isBuilt() const { return m_built; }
    // Whether the model follows the edits of a text storage.
    bool followsTextStorage() const { return m_textStorage != nullptr; }
    // Expires when the model is destroyed: lets a holder of a plain pointer find out.
    foundation::LifetimeHandle lifetime() const { return m_lifetime.handle(); }

    // Rebuilds everything from `text`.
    void reset(foundation::UString text);
    // Brings the model from its present text to `text`, where `range` is the edited range in
    // `text` and `changeInLength` the new length minus the old, as a text storage reports them.
    // Only the lines around the edit are re-read, and only the edited units are copied from `text`
    // (a keystroke in a long program copies a character, not the program). A range that cannot
    // describe an edit of the present text makes a full rebuild.
    void updateFrom(foundation::UStringView text, foundation::Range range, foundation::Utf16Offset changeInLength);
    // The handler of the text storage's did-process-editing notification: character edits only.
    void updateFromTextStorage(const foundation::Notification& notification);

    // The line holding `offset` and its start: the line whose start is the greatest start not
    // after `offset` (line 0 for negative offsets, the last line for offsets past the end).
    // Builds the model first when it is not built.
    LinePosition lineIndex(foundation::Utf16Offset offset);
    foundation::LineIndex lineIndexOnlyLine(foundation::Utf16Offset offset) { return lineIndex(offset).line; }
    foundation::Utf16Offset lineIndexOnlyCharacter(foundation::Utf16Offset offset) { return lineIndex(offset).character; }
    // A new point location for `offset`; four zeros for a negative offset.
    std::shared_ptr<Location> locationForCharacterLocation(foundation::Utf16Offset offset);

    // The start of `line`. Does not build. A line before the first answers 0, a line past the
    // last (or any line of an unbuilt model) the end of the text.
    foundation::Utf16Offset locationForLine(foundation::LineIndex line) const;
    // The range from the location's first position to its last (exclusive). The missing position
    // answers Range::notFound(); a last position before the first gives an empty range.
    foundation::Range locationToRange(const Location& location) const;
    // From the start of the first line to the end of the last line's text, terminator excluded.
    // The missing position answers Range::notFound().
    foundation::Range locationToFullLinesRange(const Location& location) const;

    // Bytes of the line-start table in use and allocated.
    int64_t lineIndicesMemorySize() const { return lineCount() * INT_SIZE; }
    int64_t lineIndicesAllocatedSize() const { return m_lineIndicesAllocatedSize; }

private:
    struct CollectedLine {
        foundation::UString text;
        int64_t start;
    };

    void resetTable();
    void countWords(const foundation::UString& line, int delta);
    // Counts the words of a stretch of a line that is not a comment line, bounded by word breaks.
    void countWordsIn(foundation::UStringView stretch, int delta);
    // An edit within one line changes only the words that meet it: the stretch between the word
    // breaks around the units that differ is counted again, so a keystroke in a line of 100,000
    // characters recounts a word, not the line.
    void recountWordsOfEditedLine(const foundation::UString& before, const foundation::UString& after);
    int64_t lineCount() const { return static_cast<int64_t>(m_lineIndices.size()) - m_tableGapLength; }
    int64_t textLength() const { return static_cast<int64_t>(m_code.size()) - m_gapLength; }
    // Replaces `removed` units of the stored text at `at` with `inserted`, through the gap.
    void replaceText(int64_t at, int64_t removed, foundation::UStringView inserted);
    // The table entry of `line` (0 <= line < lineCount()), past the gap.
    size_t entryIndex(int64_t line) const { return static_cast<size_t>(line < m_tableGapStart ? line : line + m_tableGapLength); }
    int64_t entry(int64_t line) const { return m_lineIndices[entryIndex(line)]; }
    int64_t& entry(int64_t line) { return m_lineIndices[entryIndex(line)]; }
    // The offset at which `line` starts (0 <= line < lineCount()).
    int64_t lineStart(int64_t line) const { return entry(line) + (line >= m_stepLine ? m_stepDelta : 0); }
    // Moves the table's gap to just before `line`'s entry.
    void moveTableGapTo(int64_t line);
    // Applies the pending shift to the entries between its first line and `line`, so that it
    // starts at `line`: costs the distance between the two, not the length of the table.
    void moveStepTo(int64_t line);
    // Index of the first line that starts after `offset` (the line count when none does).
    int64_t firstLineStartingAfter(int64_t offset) const;
    // Checks (VD_ASSERT) that the table and the lines cover `text` (the model's text) exactly
    // around the lines from `fromLine` up to `toLine`: the first line starts at 0, each of them
    // starts right after its predecessor's text and terminator, and the last line ends the text.
    // An edit checks the lines it re-read and their neighbours, the lines whose starts it moved
    // past or left owing a shift: the others stand as a check before it left them.
    void checkLineTable(foundation::UStringView text, int64_t fromLine, int64_t toLine) const;

    static std::atomic<int64_t> s_instances;

    int64_t m_instanceNr { 0 };
    // The text, with a gap of m_gapLength unused units at m_gapStart. An edit moves the gap to
    // itself and fills or widens it, so edits near each other move only the units between them
    // instead of the whole rest of the text. Without a gap code() answers m_code itself; with
    // one, a copy without the gap made on demand and dropped by the next edit.
    foundation::UString m_code;
    int64_t m_gapStart { 0 };
    int64_t m_gapLength { 0 };
    mutable foundation::UString m_wholeCode;
    mutable bool m_wholeCodeValid { false };
    LineList m_lines;
    WordCounts m_words;
    bool m_built { false };
    // Entry i is the offset at which line i starts, less m_stepDelta from entry m_stepLine on:
    // the change in length of an edit is owed by every later line, and adding it at once would
    // rewrite the whole table for an edit near the top. The pending shift is moved to the next
    // edit's lines instead, so typing costs the distance between edits. Read through lineStart().
    // The spare room of the table is a gap of unused entries at the last edit: lines inserted or
    // removed there move only the entries between two edits, not every later line's.
    std::vector<int64_t> m_lineIndices;
    int64_t m_tableGapStart { 0 };
    int64_t m_tableGapLength { 0 };
    int64_t m_stepLine { 0 };
    int64_t m_stepDelta { 0 };
    int64_t m_lineIndicesAllocatedSize { 0 };

    const foundation::TextStorage* m_textStorage { nullptr };
    foundation::ScopedObserver m_storageObserver;
    foundation::Lifetime m_lifetime;
};

} // namespace engine
