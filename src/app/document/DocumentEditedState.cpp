/*
 * Turns text changes and saves into one change count, written by setChangeCount alone, and reports
 * when it moves between zero and nonzero.
 */
#include "app/document/DocumentEditedState.h"

namespace app {

DocumentEditedState::DocumentEditedState(std::function<void(bool edited)> editedChanged)
    : m_editedChanged(std::move(editedChanged))
{
}

void DocumentEditedState::textDidChange(const foundation::UString& text)
{
    if (m_savedText && text == *m_savedText)
        setChangeCount(0);
    else
        setChangeCount(m_changeCount + 1);
}

void DocumentEditedState::noteSaved(std::optional<foundation::UString> text)
{
    m_savedText = std::move(text);
    setChangeCount(0);
}

void DocumentEditedState::setChangeCount(int count)
{
    // Read before the count is overwritten: going from 1 to 2 calls nothing, going from 2 to 0
    // calls with false.
    const bool wasEdited = isEdited();
    m_changeCount = count;
    if (wasEdited != isEdited() && m_editedChanged)
        m_editedChanged(isEdited());
}

} // namespace app
