/*
 * Finds the nearest character boundary before or after a UTF-16 offset with ICU's character break
 * iterator. Both functions clamp the offset into the text and answer directly at the edge, so the
 * iterator is asked only when there is a character to step over.
 */
#include "editor/CharacterBoundaries.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace editor {

using foundation::Utf16Offset;

namespace {

// A character break iterator over `text`, read in place; null when ICU cannot make one.
std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator)
        return nullptr;
    // The iterator refers to the text, which must stay alive and unchanged while it is used.
    iterator->setText(text);
    return iterator;
}

} // namespace

Utf16Offset previousCharacterBoundary(foundation::UStringView text, Utf16Offset location)
{
    const int64_t at = std::clamp<int64_t>(location.value, 0, static_cast<int64_t>(text.size()));
    if (at == 0)
        return Utf16Offset(0);
    // Aliases the caller's buffer without copying; false says that it need not be null-terminated.
    const icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
    auto iterator = characterIterator(alias);
    // Without an iterator the step falls back to one unit, which still moves the caret.
    if (!iterator)
        return Utf16Offset(at - 1);
    // The result lies strictly before the offset: for "a" followed by a surrogate pair, both 3 and
    // 2 give 1.
    const int32_t boundary = iterator->preceding(static_cast<int32_t>(at));
    return Utf16Offset(boundary == icu::BreakIterator::DONE ? 0 : boundary);
}

Utf16Offset nextCharacterBoundary(foundation::UStringView text, Utf16Offset location)
{
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t at = std::clamp<int64_t>(location.value, 0, length);
    if (at == length)
        return Utf16Offset(length);
    const icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
    auto iterator = characterIterator(alias);
    if (!iterator)
        return Utf16Offset(at + 1);
    const int32_t boundary = iterator->following(static_cast<int32_t>(at));
    return Utf16Offset(boundary == icu::BreakIterator::DONE ? length : boundary);
}

} // namespace editor
