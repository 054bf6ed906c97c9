#include "engine/CodeLines.h"

#include "platform/foundation/Assertions.h"
#include "platform/foundation/CharacterSet.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utf16.h>

namespace engine {

using foundation::LineIndex;
using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;

namespace {

// The word characters of the regular expression class \w as ICU defines it: alphabetic
// characters, marks, decimal digits, connector punctuation (such as "_") and the two joiners.
const icu::UnicodeSet& wordCharacters()
{
    static const icu::UnicodeSet* set = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto* s = new icu::UnicodeSet(icu::UnicodeString(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]"), status);
        s->freeze();
        return s;
    }();
    return *set;
}

bool isCommentLine(foundation::UStringView line) { return !line.empty() && line.front() == u'#'; }

// Calls `visit` with every maximal run of word characters in `line` (the matches of "\w+"),
// except runs that read as a number. A run reads as a number when every one of its code points is
// a decimal digit (Unicode category Nd): "42" and "007" are numbers, "x2", "2x", "1_000" and "1e5"
// are words. A comment line's words are not counted: the caller leaves those out.
template<typename Visit>
void forEachWordIn(foundation::UStringView line, Visit&& visit)
{
    const icu::UnicodeSet& word = wordCharacters();
    const int32_t size = static_cast<int32_t>(line.size());
    int32_t i = 0;
    while (i < size) {
        int32_t runStart = i;
        bool allDigits = true;
        while (i < size) {
            int32_t next = i;
            UChar32 c;
            U16_NEXT(line.data(), next, size, c);
            if (!word.contains(c))
                break;
            if (u_charType(c) != U_DECIMAL_DIGIT_NUMBER)
                allDigits = false;
            i = next;
        }
        if (i > runStart) {
            if (!allDigits)
                visit(UString(line.substr(static_cast<size_t>(runStart), static_cast<size_t>(i - runStart))));
        } else {
            U16_FWD_1(line.data(), i, size); // a non-word code point
        }
    }
}

// Room opened in the stored text whenever an edit needs more than its gap holds.
constexpr int64_t kGapUnits = 4096;

bool endsWithNewlineCharacter(foundation::UStringView text)
{
    return !text.empty() && foundation::CharacterSet::newlines().contains(text.back());
}

} // namespace

std::atomic<int64_t> CodeLines::s_instances { 0 };

int64_t CodeLines::instances()
{
    return s_instances.load();
}

CodeLines::CodeLines(std::optional<UString> code, bool lazy)
    : m_instanceNr(s_instances++)
{
    if (!code)
        return;
    if (lazy)
        m_code = std::move(*code);
    else
        reset(std::move(*code));
}

CodeLines::CodeLines(foundation::TextStorage& textStorage, foundation::NotificationCenter& center)
    : m_instanceNr(s_instances++)
    , m_textStorage(&textStorage)
{
    const auto token = center.addObserver(foundation::TextStorage::DidProcessEditingNotification, &textStorage,
                                          [this](const foundation::Notification& n) { updateFromTextStorage(n); });
    m_storageObserver = foundation::ScopedObserver(center, token);
}

CodeLines::CodeLines(const CodeLines& source)
    : m_instanceNr(s_instances++)
    , m_code(source.m_code, 0, static_cast<size_t>(source.m_gapStart))
    , m_lines(source.m_lines)
    , m_words(source.m_words)
    , m_built(source.m_built)
{
    // The snapshot's text has no gap; the source keeps its own.
    m_code.append(source.m_code, static_cast<size_t>(source.m_gapStart + source.m_gapLength));
    // A snapshot gets exactly the room it uses: it never grows. It owes no shift.
    m_lineIndices.reserve(static_cast<size_t>(source.lineCount()));
    for (int64_t line = 0; line < source.lineCount(); ++line)
        m_lineIndices.push_back(source.lineStart(line));
    m_stepLine = lineCount();
    m_lineIndicesAllocatedSize = lineIndicesMemorySize();
    if (m_built)
        VD_DEBUG_CHECK(checkLineTable(m_code, 0, lineCount()));
}

CodeLines::~CodeLines() = default;

void CodeLines::countWords(const UString& line, int delta)
{
    if (!isCommentLine(line))
        countWordsIn(line, delta);
}

void CodeLines::countWordsIn(foundation::UStringView stretch, int delta)
{
    forEachWordIn(stretch, [&](UString word) {
        if (delta > 0) {
            ++m_words[std::move(word)];
            return;
        }
        auto it = m_words.find(word);
        if (it == m_words.end())
            return;
        if (it->second <= 1)
            m_words.erase(it);
        else
            --it->second;
    });
}

void CodeLines::recountWordsOfEditedLine(const UString& before, const UString& after)
{
    if (isCommentLine(before) || isCommentLine(after)) {
        countWords(before, -1);
        countWords(after, +1);
        return;
    }
    // The units both lines share at their start and at their end.
    const size_t shorter = std::min(before.size(), after.size());
    size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // Out to the word breaks around the difference, whole code points: back to just after a
    // non-word code point (or the line's start), on to a non-word code point (or the line's end).
    // The words outside are whole words of both lines, the same in each.
    const icu::UnicodeSet& word = wordCharacters();
    auto start = static_cast<int32_t>(prefix);
    if (start > 0 && U16_IS_LEAD(before[static_cast<size_t>(start - 1)]))
        --start;
    while (start > 0) {
        int32_t previous = start;
        UChar32 c;
        U16_PREV(before.data(), 0, previous, c);
        if (!word.contains(c))
            break;
        start = previous;
    }
    const auto beforeSize = static_cast<int32_t>(before.size());
    auto end = static_cast<int32_t>(before.size() - suffix);
    if (end < beforeSize && U16_IS_TRAIL(before[static_cast<size_t>(end)]) && end > start)
        ++end;
    while (end < beforeSize) {
        int32_t next = end;
        UChar32 c;
        U16_NEXT(before.data(), next, beforeSize, c);
        if (!word.contains(c))
            break;
        end = next;
    }
    // The same stretch of the shared end in the new line.
    const size_t sharedAfterEnd = static_cast<size_t>(beforeSize - end);
    const foundation::UStringView beforeView(before), afterView(after);
    countWordsIn(beforeView.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)), -1);
    countWordsIn(afterView.substr(static_cast<size_t>(start), after.size() - sharedAfterEnd - static_cast<size_t>(start)), +1);
}

const UString& CodeLines::code() const
{
    if (m_gapLength == 0)
        return m_code;
    if (!m_wholeCodeValid) {
        m_wholeCode.assign(m_code, 0, static_cast<size_t>(m_gapStart));
        m_wholeCode.append(m_code, static_cast<size_t>(m_gapStart + m_gapLength));
        m_wholeCodeValid = true;
    }
    return m_wholeCode;
}

void CodeLines::replaceText(int64_t at, int64_t removed, foundation::UStringView inserted)
{
    m_wholeCodeValid = false;
    const auto units = [this](int64_t index) { return m_code.data() + index; };
    // Move the gap to `at`: the units between its place and `at` cross it.
    if (m_gapLength > 0 && at < m_gapStart)
        std::char_traits<char16_t>::move(units(at + m_gapLength), units(at), static_cast<size_t>(m_gapStart - at));
    else if (m_gapLength > 0 && at > m_gapStart)
        std::char_traits<char16_t>::move(units(m_gapStart), units(m_gapStart + m_gapLength), static_cast<size_t>(at - m_gapStart));
    m_gapStart = at;
    // The removed units follow the gap: they join it.
    m_gapLength += removed;
    const auto needed = static_cast<int64_t>(inserted.size());
    if (needed > m_gapLength) {
        const int64_t grow = needed - m_gapLength + kGapUnits;
        m_code.insert(static_cast<size_t>(m_gapStart + m_gapLength), static_cast<size_t>(grow), u'\0');
        m_gapLength += grow;
    }
    std::char_traits<char16_t>::copy(units(m_gapStart), inserted.data(), inserted.size());
    m_gapStart += needed;
    m_gapLength -= needed;
}

void CodeLines::reset(UString text)
{
    m_code = std::move(text);
    m_gapStart = 0;
    m_gapLength = 0;
    m_wholeCodeValid = false;
    m_wholeCode = UString();
    m_lines.clear();
    m_words.clear();
    m_lineIndices.clear();
    m_tableGapStart = 0;
    m_tableGapLength = 0;

    std::vector<int64_t> starts;
    foundation::enumerateLines(m_code, Range { Utf16Offset(0), foundation::length(m_code) }, [&](Range line, Range) {
        starts.push_back(line.location.value);
        m_lines.push_back(foundation::substring(m_code, line));
    });
    if (m_code.empty() || endsWithNewlineCharacter(m_code)) {
        starts.push_back(static_cast<int64_t>(m_code.size()));
        m_lines.push_back(UString());
    }
    for (const UString& line : m_lines)
        countWords(line, +1);

    // A fresh table with a block of spare room beyond what is used, as the gap after the last line.
    std::vector<int64_t> table;
    const size_t spareEntries = static_cast<size_t>(BUFFER_BLOCK_SIZE / INT_SIZE);
    table.reserve(starts.size() + spareEntries);
    table.assign(starts.begin(), starts.end());
    table.resize(starts.size() + spareEntries);
    m_lineIndices = std::move(table);
    m_tableGapStart = static_cast<int64_t>(starts.size());
    m_tableGapLength = static_cast<int64_t>(spareEntries);
    m_stepLine = lineCount();
    m_stepDelta = 0;
    m_lineIndicesAllocatedSize = static_cast<int64_t>(starts.size()) * INT_SIZE + BUFFER_BLOCK_SIZE;
    m_built = true;
    // Read whole, so checked whole: the check costs what the reading did.
    VD_DEBUG_CHECK(checkLineTable(m_code, 0, lineCount()));
}

void CodeLines::checkLineTable(foundation::UStringView text, int64_t fromLine, int64_t toLine) const
{
    const auto size = static_cast<int64_t>(text.size());
    const int64_t count = lineCount();
    VD_ASSERT(count == static_cast<int64_t>(m_lines.size()), "the line table and the lines differ in count");
    VD_ASSERT(textLength() == size, "the model's text is not as long as the text");
    VD_ASSERT(count > 0 && lineStart(0) == 0, "the first line does not start the text");
    VD_ASSERT(count * INT_SIZE <= m_lineIndicesAllocatedSize, "the line table holds more than it has room for");
    for (int64_t line = std::max<int64_t>(fromLine, 1); line < std::min(toLine, count); ++line) {
        const int64_t previousEnd = lineStart(line - 1) + static_cast<int64_t>(m_lines[static_cast<size_t>(line - 1)].size());
        const int64_t start = lineStart(line);
        // The empty line after a text that ends in a newline character which ends no line (a
        // vertical tab, a form feed) starts where the last line's text ends.
        if (line == count - 1 && start == size && previousEnd == size && m_lines[static_cast<size_t>(line)].empty()) {
            VD_ASSERT(endsWithNewlineCharacter(text), "an empty last line follows a text that does not end in a newline character");
            continue;
        }
        VD_ASSERT(previousEnd < start && start <= size, "a line's text reaches the start of the next line");
        const auto end = static_cast<size_t>(previousEnd);
        const bool terminated = start - previousEnd == 1 ? foundation::isLineTerminator(text[end])
                                                         : start - previousEnd == 2 && text[end] == u'\r' && text[end + 1] == u'\n';
        VD_ASSERT(terminated, "two lines are not parted by exactly one line terminator");
    }
    if (toLine >= count) {
        const int64_t last = count - 1;
        VD_ASSERT(lineStart(last) + static_cast<int64_t>(m_lines[static_cast<size_t>(last)].size()) == size, "the last line does not end the text");
    }
}

int64_t CodeLines::firstLineStartingAfter(int64_t offset) const
{
    int64_t low = 0;
    int64_t high = lineCount();
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (lineStart(middle) <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void CodeLines::moveStepTo(int64_t line)
{
    if (m_stepDelta != 0) {
        for (int64_t i = m_stepLine; i < line; ++i)
            entry(i) += m_stepDelta;
        for (int64_t i = line; i < m_stepLine; ++i)
            entry(i) -= m_stepDelta;
    }
    m_stepLine = line;
}

void CodeLines::moveTableGapTo(int64_t line)
{
    const auto at = [this](int64_t index) { return m_lineIndices.begin() + static_cast<std::ptrdiff_t>(index); };
    if (m_tableGapLength > 0 && line < m_tableGapStart)
        std::move_backward(at(line), at(m_tableGapStart), at(m_tableGapStart + m_tableGapLength));
    else if (m_tableGapLength > 0 && line > m_tableGapStart)
        std::move(at(m_tableGapStart + m_tableGapLength), at(line + m_tableGapLength), at(m_tableGapStart));
    m_tableGapStart = line;
}

void CodeLines::updateFrom(foundation::UStringView text, Range range, Utf16Offset changeInLength)
{
    const int64_t change = changeInLength.value;
    const int64_t newLength = static_cast<int64_t>(text.size());
    const int64_t editStart = range.location.value;
    const int64_t newEditEnd = range.end().value;
    const int64_t oldEditEnd = newEditEnd - change;
    const int64_t oldLength = newLength - change;
    const bool describesAnEdit = editStart >= 0 && range.length.value >= 0 && newEditEnd <= newLength
        && oldLength == textLength() && oldEditEnd >= editStart && oldEditEnd <= oldLength;
    if (!m_built || m_lines.empty() || !describesAnEdit) {
        reset(UString(text));
        return;
    }

    // Whether a position starts a line depends only on the unit before it and the unit at it
    // (a CR followed by LF ends no line by itself). So every start before the edit stays, every
    // old start after the old edit's end stays (moved by the change), and everything between is
    // re-read: from the start of the line that holds the unit just before the edit (its
    // terminator may pair with what the edit put after it) to the first start that stays.
    const int64_t firstLine = editStart == 0 ? 0 : firstLineStartingAfter(editStart - 1) - 1;
    const int64_t keptLine = firstLineStartingAfter(oldEditEnd);
    const int64_t oldLineCount = lineCount();
    const int64_t regionStart = lineStart(firstLine);
    const int64_t regionEnd = keptLine < oldLineCount ? lineStart(keptLine) + change : newLength;

    // The units outside the edit are the same in both texts: only the edited ones are taken over.
    replaceText(editStart, oldEditEnd - editStart, text.substr(static_cast<size_t>(editStart), static_cast<size_t>(newEditEnd - editStart)));
    // The re-read lines come from the new text, which holds them whole.
    std::vector<CollectedLine> collected;
    foundation::enumerateLines(text, Range::fromBounds(Utf16Offset(regionStart), Utf16Offset(regionEnd)), [&](Range line, Range) {
        collected.push_back(CollectedLine { foundation::substring(text, line), line.location.value });
    });
    if (keptLine == oldLineCount && (text.empty() || endsWithNewlineCharacter(text)))
        collected.push_back(CollectedLine { UString(), newLength });

    const auto first = static_cast<size_t>(firstLine);
    const auto oldSpan = static_cast<size_t>(keptLine - firstLine);
    const size_t newSpan = collected.size();

    if (oldSpan == newSpan) {
        // Line for line: an edit at a line's start re-reads the line before it too, and each pair
        // differs only around the edit, so a long line's words are not all counted out and in again.
        for (size_t i = 0; i < newSpan; ++i)
            recountWordsOfEditedLine(m_lines[first + i], collected[i].text);
    } else {
        for (size_t i = first; i < first + oldSpan; ++i)
            countWords(m_lines[i], -1);
        for (const CollectedLine& line : collected)
            countWords(line.text, +1);
    }

    // Entries before the kept line hold their starts; the kept ones owe the pending shift. The
    // gap moves to the kept line, so the replaced lines' entries end right at it.
    moveStepTo(keptLine);
    moveTableGapTo(keptLine);
    // Make the table hold exactly the new line count, growing its allocation by a whole block
    // (added to the gap) when it must grow at all; it never shrinks.
    const int64_t newLineCount = oldLineCount - static_cast<int64_t>(oldSpan) + static_cast<int64_t>(newSpan);
    if (newLineCount * INT_SIZE > m_lineIndicesAllocatedSize) {
        m_lineIndicesAllocatedSize = newLineCount * INT_SIZE + BUFFER_BLOCK_SIZE;
        const int64_t grow = m_lineIndicesAllocatedSize / INT_SIZE - static_cast<int64_t>(m_lineIndices.size());
        m_lineIndices.reserve(static_cast<size_t>(m_lineIndicesAllocatedSize / INT_SIZE));
        m_lineIndices.insert(m_lineIndices.begin() + static_cast<std::ptrdiff_t>(m_tableGapStart), static_cast<size_t>(grow), 0);
        m_tableGapLength += grow;
    }
    // The gap gives the new entries or takes back the removed ones.
    m_tableGapStart += static_cast<int64_t>(newSpan) - static_cast<int64_t>(oldSpan);
    m_tableGapLength -= static_cast<int64_t>(newSpan) - static_cast<int64_t>(oldSpan);
    if (newSpan > oldSpan)
        m_lines.insertEmpty(first + oldSpan, newSpan - oldSpan);
    else if (newSpan < oldSpan)
        m_lines.erase(first + newSpan, first + oldSpan);
    for (size_t i = 0; i < newSpan; ++i) {
        m_lineIndices[first + i] = collected[i].start;
        m_lines[first + i] = std::move(collected[i].text);
    }
    // The kept lines now also owe this edit's change in length.
    m_stepLine = static_cast<int64_t>(first + newSpan);
    m_stepDelta += change;
    VD_DEBUG_CHECK(checkLineTable(text, firstLine, static_cast<int64_t>(first + newSpan) + 1));
}

void CodeLines::updateFromTextStorage(const foundation::Notification& notification)
{
    if (!m_textStorage || notification.object != m_textStorage)
        return;
    // Attribute-only edits (syntax colouring) leave the text as it was.
    if (!(m_textStorage->editedMask() & foundation::TextStorage::EditedCharacters))
        return;
    updateFrom(m_textStorage->string(), m_textStorage->editedRange(), m_textStorage->changeInLength());
}

CodeLines::LinePosition CodeLines::lineIndex(Utf16Offset offset)
{
    if (!m_built || m_lines.empty())
        reset(UString(code()));
    if (lineCount() == 0)
        return LinePosition { LineIndex(0), Utf16Offset(0) };
    const int64_t line = std::max<int64_t>(firstLineStartingAfter(offset.value) - 1, 0);
    return LinePosition { LineIndex(line), Utf16Offset(lineStart(line)) };
}

std::shared_ptr<Location> CodeLines::locationForCharacterLocation(Utf16Offset offset)
{
    auto location = std::make_shared<Location>();
    if (offset.value < 0)
        return location;
    const LinePosition position = lineIndex(offset);
    location->fromPosition(position.line, offset - position.character);
    return location;
}

Utf16Offset CodeLines::locationForLine(LineIndex line) const
{
    if (line.value < 0)
        return Utf16Offset(0);
    if (line.value >= lineCount())
        return Utf16Offset(textLength());
    return Utf16Offset(lineStart(line.value));
}

Range CodeLines::locationToRange(const Location& location) const
{
    if (location.isMissing())
        return Range::notFound();
    const Utf16Offset start = locationForLine(location.firstLine) + location.firstColumn;
    const Utf16Offset end = locationForLine(location.lastLine) + location.lastColumn;
    return Range::fromBounds(start, std::max(start, end));
}

Range CodeLines::locationToFullLinesRange(const Location& location) const
{
    if (location.isMissing())
        return Range::notFound();
    const Utf16Offset start = locationForLine(location.firstLine);
    Utf16Offset end = locationForLine(location.lastLine);
    if (location.lastLine.value >= 0 && location.lastLine.value < static_cast<int64_t>(m_lines.size()))
        end += foundation::length(m_lines[static_cast<size_t>(location.lastLine.value)]);
    return Range::fromBounds(start, std::max(start, end));
}

} // namespace engine
