/*
 * Holds the text and selection of a one-line field and edits them by command. A key event is first
 * interpreted as a named command, as text to insert or as nothing, without changing any state; the
 * caller then applies the result through performEditingCommand or insertUtf8. Typing, deleting,
 * cutting and pasting all end in replaceSelection, which leaves an empty selection as the caret.
 * Offsets count UTF-16 units, and the selection is kept within the text.
 */
#include "platform/appkit/FieldEditor.h"

#include "platform/appkit/Pasteboard.h"

#include <algorithm>

namespace appkit {

using foundation::Range;
using foundation::Utf16Offset;

void FieldEditor::setString(foundation::UString text)
{
    m_text = std::move(text);
    // The new text must be in place first, since clamping reads its length. The selection survives
    // where it still fits.
    m_selection = clamped(m_selection);
}

Range FieldEditor::clamped(Range range) const
{
    Utf16Offset length = foundation::length(m_text);
    Utf16Offset start = std::clamp(range.location, Utf16Offset(0), length);
    // Compares by subtraction so that a huge length cannot overflow location plus length. In a
    // text of 5, the range at 3 with length 10 becomes 3 to 5, and one at 9 with length 2 becomes
    // an empty range at 5.
    Utf16Offset end = std::clamp(range.location.value > length.value - range.length.value ? length : range.end(), start, length);
    return Range::fromBounds(start, end);
}

void FieldEditor::setSelectedRange(Range range) { m_selection = clamped(range); }

FieldEditor::Interpretation FieldEditor::interpretKeyEvent(const Event& event)
{
    bool shift = event.modifierFlags & ShiftKeyMask;
    bool command = event.modifierFlags & CommandKeyMask;
    bool alternate = event.modifierFlags & AlternateKeyMask;
    // Key codes are tested before characters, so Return, Tab or Escape becomes a command even when
    // the event also carries a character for it.
    switch (event.keyCode) {
    case KeyCode::Return:
    case KeyCode::KeypadEnter:
        return Command { alternate ? "insertNewlineIgnoringFieldEditor:" : "insertNewline:" };
    case KeyCode::Tab: return Command { shift ? "insertBacktab:" : "insertTab:" };
    case KeyCode::Delete: return Command { "deleteBackward:" };
    case KeyCode::ForwardDelete: return Command { "deleteForward:" };
    case KeyCode::Escape: return Command { "cancelOperation:" };
    case KeyCode::LeftArrow: return Command { shift ? "moveLeftAndModifySelection:" : "moveLeft:" };
    case KeyCode::RightArrow: return Command { shift ? "moveRightAndModifySelection:" : "moveRight:" };
    case KeyCode::UpArrow: return Command { "moveUp:" };
    case KeyCode::DownArrow: return Command { "moveDown:" };
    case KeyCode::Home: return Command { "moveToBeginningOfLine:" };
    case KeyCode::End: return Command { "moveToEndOfLine:" };
    default: break;
    }
    if (command) {
        if (event.characters == "a") return Command { "selectAll:" };
        if (event.characters == "c") return Command { "copy:" };
        if (event.characters == "v") return Command { "paste:" };
        if (event.characters == "x") return Command { "cut:" };
        // Other Command combinations yield nothing, so their letter is not typed into the text.
        return std::monostate {};
    }
    // Control characters never become text.
    if (event.characters.empty() || static_cast<unsigned char>(event.characters[0]) < 0x20 || event.characters == "\x7f")
        return std::monostate {};
    // Only the first byte was tested for control characters. Its unsigned cast matters for UTF-8:
    // the bytes of non-ASCII letters are 0x80 or more and would be negative as a signed char, thus
    // below 0x20.
    return Insertion { event.characters };
}

void FieldEditor::replaceSelection(foundation::UStringView replacement)
{
    // With "hello" and the range at 1 of length 3 selected, inserting "i" gives "hio" with the
    // caret at 2. An empty replacement simply deletes, and an empty selection simply inserts.
    Range selection = clamped(m_selection);
    m_text.replace(size_t(selection.location.value), size_t(selection.length.value), replacement);
    m_selection = { selection.location + foundation::length(replacement), Utf16Offset(0) };
}

void FieldEditor::insertUtf8(const std::string& utf8) { replaceSelection(foundation::fromUtf8(utf8)); }

namespace {
// Steps over a whole surrogate pair.
Utf16Offset stepBack(const foundation::UString& text, Utf16Offset at)
{
    if (at.value <= 0)
        return Utf16Offset(0);
    Utf16Offset previous = at - Utf16Offset(1);
    // A low surrogate just before the caret means the character takes two units: from 3 in "a"
    // followed by an emoji, the step lands on 1, not 2.
    char16_t unit = text[size_t(previous.value)];
    if (unit >= 0xDC00 && unit < 0xE000 && previous.value > 0)
        --previous;
    return previous;
}
Utf16Offset stepForward(const foundation::UString& text, Utf16Offset at)
{
    if (at.value >= int64_t(text.size()))
        return at;
    // The mirror case: a high surrogate at the caret moves it by two units, unless the text ends
    // right after it.
    char16_t unit = text[size_t(at.value)];
    Utf16Offset next = at + Utf16Offset(1);
    if (unit >= 0xD800 && unit < 0xDC00 && next.value < int64_t(text.size()))
        ++next;
    return next;
}
} // namespace

// Returns true for every command it knows, even when nothing changes, such as deleting at the
// start. The newline, tab and cancel commands are not handled here and return false, which leaves
// them to the caller.
bool FieldEditor::performEditingCommand(const Selector& command)
{
    Range selection = clamped(m_selection);
    Utf16Offset length = foundation::length(m_text);
    if (command == "deleteBackward:") {
        // Without a selection the range is widened over the previous character; at the start of
        // the text it stays empty.
        if (selection.length.value == 0)
            selection = Range::fromBounds(stepBack(m_text, selection.location), selection.location);
        // Stored first because replaceSelection works on the member, not on this local copy.
        m_selection = selection;
        replaceSelection(u"");
    } else if (command == "deleteForward:") {
        if (selection.length.value == 0)
            selection = Range::fromBounds(selection.location, stepForward(m_text, selection.location));
        m_selection = selection;
        replaceSelection(u"");
    } else if (command == "moveLeft:") {
        // A selection collapses to its edge instead of moving past it: with units 1 to 3 selected,
        // left puts the caret at 1 and right at 3.
        Utf16Offset to = selection.length.value ? selection.location : stepBack(m_text, selection.location);
        m_selection = { to, Utf16Offset(0) };
    } else if (command == "moveRight:") {
        Utf16Offset to = selection.length.value ? selection.end() : stepForward(m_text, selection.location);
        m_selection = { to, Utf16Offset(0) };
    } else if (command == "moveLeftAndModifySelection:") {
        // Extends the start and keeps the end; the branch below does the opposite.
        m_selection = Range::fromBounds(stepBack(m_text, selection.location), selection.end());
    } else if (command == "moveRightAndModifySelection:") {
        m_selection = Range::fromBounds(selection.location, stepForward(m_text, selection.end()));
    } else if (command == "moveToBeginningOfLine:" || command == "moveUp:") {
        // With a single line, up and down have no other line to reach and go to the ends of the
        // text.
        m_selection = { Utf16Offset(0), Utf16Offset(0) };
    } else if (command == "moveToEndOfLine:" || command == "moveDown:") {
        m_selection = { length, Utf16Offset(0) };
    } else if (command == "selectAll:") {
        m_selection = { Utf16Offset(0), length };
    } else if (command == "copy:" || command == "cut:") {
        // An empty selection leaves the pasteboard's contents alone. For a cut, the text is copied
        // before it is removed.
        if (selection.length.value > 0) {
            Pasteboard::general().setString(foundation::toUtf8(foundation::substring(m_text, selection)));
            if (command == "cut:")
                replaceSelection(u"");
        }
    } else if (command == "paste:") {
        if (auto text = Pasteboard::general().string()) {
            // A one-line field takes the first line of what is pasted.
            std::string firstLine = text->substr(0, text->find_first_of("\r\n"));
            // Pasting "one", a line break and "two" inserts "one". Without a break the search
            // finds no position and the whole text is kept; text that begins with a break inserts
            // nothing but still removes the selection.
            insertUtf8(firstLine);
        }
    } else {
        return false;
    }
    return true;
}

} // namespace appkit
