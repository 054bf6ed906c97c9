#include "platform/foundation/TextStorage.h"

#include "platform/foundation/Assertions.h"

namespace foundation {

void TextStorage::replaceCharacters(Range range, UStringView replacement)
{
    const Range whole { Utf16Offset(0), length() };
    range = range.intersection(whole);
    m_text.replace(static_cast<size_t>(range.location.value), static_cast<size_t>(range.length.value), replacement);
    didReplaceCharacters(range, foundation::length(replacement));
    edited(EditedCharacters, range, foundation::length(replacement) - range.length);
}

void TextStorage::edited(uint32_t mask, Range range, Utf16Offset changeInLength)
{
    // `range` is given in the text before the edit; the edited range is kept in the text after it.
    // Pending edits are merged: the union of the earlier range (moved by this edit) and this one.
    const Utf16Offset newEnd = range.end() + changeInLength;
    if (m_editedMask == 0) {
        m_editedRange = Range::fromBounds(range.location, newEnd);
    } else {
        const Utf16Offset start = std::min(m_editedRange.location, range.location);
        const Utf16Offset end = std::max(m_editedRange.end(), range.end()) + changeInLength;
        m_editedRange = Range::fromBounds(start, std::max(end, newEnd));
    }
    m_editedMask |= mask;
    m_changeInLength += changeInLength;
    if (m_editingDepth == 0)
        processEditing();
}

void TextStorage::endEditing()
{
    if (m_editingDepth > 0 && --m_editingDepth == 0 && m_editedMask != 0)
        processEditing();
}

void TextStorage::processEditing()
{
    // What observers are told describes an edit of this text: a range of the new text that held
    // no fewer characters before the edit (its length less the change).
    VD_ASSERT(m_editedRange.location.value >= 0 && m_editedRange.end() <= length(), "the edited range lies outside the text");
    VD_ASSERT(m_editedRange.length >= m_changeInLength, "the edited range is shorter than the change in length");
    m_center.post(DidProcessEditingNotification, this);
    m_editedMask = 0;
    m_editedRange = Range::notFound();
    m_changeInLength = Utf16Offset(0);
}

} // namespace foundation
