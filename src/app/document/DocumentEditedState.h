#pragma once
// Whether a project differs from what is on disk. The editor's text is compared with the text last
// read from or written to "app.coffee" rather than counted by undo steps: typing coalesces many
// keys into one undo step, and an edit made after undoing past the save point must not count as
// clean. Whoever shows the edited mark (the window's title) hears each change between edited and
// clean, and only those.

#include "platform/foundation/UString.h"

#include <functional>
#include <optional>

namespace app {

class DocumentEditedState {
public:
    // `editedChanged` learns each change between edited and clean.
    explicit DocumentEditedState(std::function<void(bool edited)> editedChanged);

    bool isEdited() const { return m_changeCount != 0; }
    int changeCount() const { return m_changeCount; }
    // One change more, whatever the text.
    void noteEdited() { setChangeCount(m_changeCount + 1); }
    // The editor's text became `text`: back at the text on disk it is clean, anything else is one
    // change more.
    void textDidChange(const foundation::UString& text);
    // `text` is now what "app.coffee" holds, and the project is clean. None: there is no text to
    // compare with, so every later change counts as one.
    void noteSaved(std::optional<foundation::UString> text);
    // `text` is what "app.coffee" holds now (another program wrote it); the project is clean once
    // the editor holds it too.
    void noteFileText(foundation::UString text) { m_savedText = std::move(text); }
    void markClean() { setChangeCount(0); }

private:
    void setChangeCount(int count);

    std::function<void(bool edited)> m_editedChanged;
    int m_changeCount = 0;
    // The editor's text as last read from or written to "app.coffee".
    std::optional<foundation::UString> m_savedText;
};

} // namespace app
