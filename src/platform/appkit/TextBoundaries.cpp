/*
 * Finds the edges of characters, words and paragraphs around a UTF-16 offset. Character edges and
 * the word under an offset come from ICU, through a short-lived `Breaks` made in the call; word
 * steps and paragraph ranges are plain scans over the units. A word step and `wordRangeAt` can
 * therefore disagree about where a word ends. The content range is cut from `paragraphRangeAt`, so
 * both treat CR LF alike.
 */
#include "platform/appkit/TextBoundaries.h"

#include "platform/foundation/CharacterSet.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace appkit {

using foundation::Range;
using foundation::Utf16Offset;

namespace {

enum class Kind { Character, Word };

// A break iterator over `text` without copying it. ICU iterators are made once per kind and
// cloned cheaply; main thread only, like the views that use them.
class Breaks {
public:
    Breaks(foundation::UStringView text, Kind kind)
    {
        UErrorCode status = U_ZERO_ERROR;
        static std::unique_ptr<icu::BreakIterator> character(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        static std::unique_ptr<icu::BreakIterator> word(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        // The clone has its own position and text, so `Breaks` objects alive together do not
        // disturb each other or the shared prototype.
        m_iterator.reset((kind == Kind::Character ? character : word)->clone());
        // The UText points at the caller's characters, which must stay alive and unchanged as long
        // as this object.
        m_text = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.data()), int64_t(text.size()), &status);
        m_iterator->setText(m_text, status);
        m_ok = U_SUCCESS(status);
    }
    ~Breaks() { utext_close(m_text); }
    bool ok() const { return m_ok; }
    icu::BreakIterator& operator*() { return *m_iterator; }
    icu::BreakIterator* operator->() { return m_iterator.get(); }

private:
    std::unique_ptr<icu::BreakIterator> m_iterator;
    UText* m_text = nullptr;
    bool m_ok = false;
};

// Counts surrogate halves (0xD800 to 0xDFFF) as word characters, so a word step does not stop
// between the two units of an emoji.
bool isWordCharacter(char16_t unit)
{
    return unit == u'_' || foundation::CharacterSet::alphanumerics().contains(unit) || (unit >= 0xD800 && unit < 0xE000);
}

} // namespace

Utf16Offset previousCharacterBoundary(foundation::UStringView text, Utf16Offset offset)
{
    if (offset.value <= 0)
        return Utf16Offset(0);
    Breaks breaks(text, Kind::Character);
    if (!breaks.ok())
        return offset - Utf16Offset(1);
    // The offset is cut to the length before ICU sees it. With a letter and its combining accent
    // in units 0 and 1, offset 2 gives 0, not 1.
    int32_t previous = breaks->preceding(int32_t(std::min<int64_t>(offset.value, int64_t(text.size()))));
    return Utf16Offset(previous == icu::BreakIterator::DONE ? 0 : previous);
}

Utf16Offset nextCharacterBoundary(foundation::UStringView text, Utf16Offset offset)
{
    const int64_t length = int64_t(text.size());
    if (offset.value >= length)
        return Utf16Offset(length);
    Breaks breaks(text, Kind::Character);
    if (!breaks.ok())
        return offset + Utf16Offset(1);
    int32_t next = breaks->following(int32_t(std::max<int64_t>(0, offset.value)));
    return Utf16Offset(next == icu::BreakIterator::DONE ? length : next);
}

Range characterAlignedRange(foundation::UStringView text, Range range)
{
    const int64_t length = int64_t(text.size());
    int64_t start = std::clamp<int64_t>(range.location.value, 0, length);
    int64_t end = std::clamp<int64_t>(range.end().value, start, length);
    Breaks breaks(text, Kind::Character);
    if (!breaks.ok())
        return Range::fromBounds(Utf16Offset(start), Utf16Offset(end));
    // With an emoji in units 0 and 1, the range [1, 2) becomes [0, 2); an empty range at 1 also
    // grows to the whole emoji.
    if (start < length && !breaks->isBoundary(int32_t(start)))
        start = breaks->preceding(int32_t(start));
    if (end < length && !breaks->isBoundary(int32_t(end)))
        end = breaks->following(int32_t(end));
    return Range::fromBounds(Utf16Offset(start), Utf16Offset(end));
}

Range wordRangeAt(foundation::UStringView text, Utf16Offset offset)
{
    const int64_t length = int64_t(text.size());
    if (offset.value >= length)
        return Range { Utf16Offset(length), Utf16Offset(0) };
    Breaks breaks(text, Kind::Word);
    const int32_t at = int32_t(std::max<int64_t>(0, offset.value));
    if (!breaks.ok())
        return Range { Utf16Offset(at), Utf16Offset(1) };
    int32_t end = breaks->following(at);
    // `preceding` answers a boundary strictly before its argument, so it is asked only when `at`
    // is not one itself: in "foo bar", offset 3 gives the blank [3, 4), not [0, 4).
    int32_t start = breaks->isBoundary(at) ? at : breaks->preceding(at);
    if (end == icu::BreakIterator::DONE)
        end = int32_t(length);
    return Range::fromBounds(Utf16Offset(start), Utf16Offset(end));
}

Utf16Offset nextWordEnd(foundation::UStringView text, Utf16Offset offset)
{
    int64_t i = std::max<int64_t>(0, offset.value);
    const int64_t length = int64_t(text.size());
    // In "foo, bar", offset 3 passes the comma and the blank to 5, then the word to 8.
    while (i < length && !isWordCharacter(text[size_t(i)]))
        ++i;
    while (i < length && isWordCharacter(text[size_t(i)]))
        ++i;
    return Utf16Offset(i);
}

Utf16Offset previousWordStart(foundation::UStringView text, Utf16Offset offset)
{
    int64_t i = std::min<int64_t>(offset.value, int64_t(text.size()));
    while (i > 0 && !isWordCharacter(text[size_t(i - 1)]))
        --i;
    while (i > 0 && isWordCharacter(text[size_t(i - 1)]))
        --i;
    return Utf16Offset(i);
}

Range paragraphRangeAt(foundation::UStringView text, Utf16Offset offset)
{
    const int64_t length = int64_t(text.size());
    int64_t at = std::clamp<int64_t>(offset.value, 0, length);
    // A CR LF pair is one terminator: the LF of one belongs to the paragraph the CR ends.
    if (at > 0 && at < length && text[size_t(at)] == u'\n' && text[size_t(at - 1)] == u'\r')
        --at;
    int64_t start = at;
    while (start > 0 && !foundation::isLineTerminator(text[size_t(start - 1)]))
        --start;
    int64_t end = at;
    while (end < length && !foundation::isLineTerminator(text[size_t(end)]))
        ++end;
    // In "ab\r\ncd", offset 3 steps back to 2 and gives [0, 4). At the end of the text there is no
    // terminator to add: offset 3 of "ab\n" gives the empty range [3, 3).
    if (end < length)
        end += (text[size_t(end)] == u'\r' && end + 1 < length && text[size_t(end + 1)] == u'\n') ? 2 : 1;
    return Range::fromBounds(Utf16Offset(start), Utf16Offset(end));
}

Range paragraphContentRangeAt(foundation::UStringView text, Utf16Offset offset)
{
    Range whole = paragraphRangeAt(text, offset);
    int64_t end = whole.end().value;
    // Stops at the paragraph's start, so a blank line gives an empty range there.
    while (end > whole.location.value && foundation::isLineTerminator(text[size_t(end - 1)]))
        --end;
    return Range::fromBounds(whole.location, Utf16Offset(end));
}

} // namespace appkit
