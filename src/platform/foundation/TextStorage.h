#pragma once
// The text behind an editor: a UTF-16 string whose edits are announced, after each edit or after
// the outermost begin/end editing pair, by the did-process-editing notification. Observers read
// `editedMask`, `editedRange` (in the new text) and `changeInLength` while it is posted.

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UString.h"

namespace foundation {

class TextStorage {
public:
    static constexpr const char* DidProcessEditingNotification = "TextStorageDidProcessEditingNotification";
    enum EditedMask : uint32_t { EditedAttributes = 1, EditedCharacters = 2 };

    explicit TextStorage(UString text = {}, NotificationCenter& center = NotificationCenter::defaultCenter())
        : m_text(std::move(text)), m_center(center) {}
    virtual ~TextStorage() = default;
    TextStorage(const TextStorage&) = delete;
    TextStorage& operator=(const TextStorage&) = delete;

    const UString& string() const { return m_text; }
    Utf16Offset length() const { return foundation::length(m_text); }

    void replaceCharacters(Range range, UStringView replacement);
    void setString(UStringView text) { replaceCharacters(Range { Utf16Offset(0), length() }, text); }

    // Batches every edit until the matching `endEditing` into one notification.
    void beginEditing() { ++m_editingDepth; }
    void endEditing();

    // Records an edit made by a subclass (attributes, say); characters must already be replaced.
    void edited(uint32_t mask, Range range, Utf16Offset changeInLength);

    uint32_t editedMask() const { return m_editedMask; }
    Range editedRange() const { return m_editedRange; }
    Utf16Offset changeInLength() const { return m_changeInLength; }

protected:
    virtual void processEditing();
    // Called right after the characters of `oldRange` were replaced by `replacementLength` units,
    // before the edit is recorded: subclasses keep what they hold per character in step.
    virtual void didReplaceCharacters(Range oldRange, Utf16Offset replacementLength) {}

private:
    UString m_text;
    NotificationCenter& m_center;
    int m_editingDepth = 0;
    uint32_t m_editedMask = 0;
    Range m_editedRange = Range::notFound();
    Utf16Offset m_changeInLength { 0 };
};

} // namespace foundation
