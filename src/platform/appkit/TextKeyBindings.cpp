/*
 * Maps a key event to the name of an editing command. Keys with a fixed code are looked up first,
 * then letters held with Command. No value means that the key is no command, while an empty
 * selector means a Command combination without a binding, so callers must keep the two apart.
 */
#include "platform/appkit/TextKeyBindings.h"

#include <cctype>

namespace appkit {

namespace {

// `base` comes without its colon: "moveLeft" gives "moveLeft:", or "moveLeftAndModifySelection:"
// with Shift.
Selector withSelection(const char* base, bool shift)
{
    std::string selector = base;
    return shift ? selector + "AndModifySelection:" : selector + ":";
}

} // namespace

std::optional<Selector> textCommandForKeyEvent(const Event& event)
{
    const bool shift = event.modifierFlags & ShiftKeyMask;
    const bool command = event.modifierFlags & CommandKeyMask;
    const bool alternate = event.modifierFlags & AlternateKeyMask;
    switch (event.keyCode) {
    case KeyCode::Return:
    case KeyCode::KeypadEnter:
        return Selector(alternate ? "insertNewlineIgnoringFieldEditor:" : "insertNewline:");
    case KeyCode::Tab: return Selector(shift ? "insertBacktab:" : "insertTab:");
    // Command and Alternate both widen a deletion or a sideways move from a character to a word.
    case KeyCode::Delete: return Selector(command || alternate ? "deleteWordBackward:" : "deleteBackward:");
    case KeyCode::ForwardDelete: return Selector(command || alternate ? "deleteWordForward:" : "deleteForward:");
    case KeyCode::Escape: return Selector("cancelOperation:");
    case KeyCode::LeftArrow: return withSelection(command || alternate ? "moveWordLeft" : "moveLeft", shift);
    case KeyCode::RightArrow: return withSelection(command || alternate ? "moveWordRight" : "moveRight", shift);
    case KeyCode::UpArrow: return withSelection(command || alternate ? "moveToBeginningOfParagraph" : "moveUp", shift);
    case KeyCode::DownArrow: return withSelection(command || alternate ? "moveToEndOfParagraph" : "moveDown", shift);
    // Unlike the arrows, Home and End ignore Alternate; only Command takes them to the document's
    // ends.
    case KeyCode::Home: return withSelection(command ? "moveToBeginningOfDocument" : "moveToBeginningOfLine", shift);
    case KeyCode::End: return withSelection(command ? "moveToEndOfDocument" : "moveToEndOfLine", shift);
    case KeyCode::PageUp: return withSelection("pageUp", shift);
    case KeyCode::PageDown: return withSelection("pageDown", shift);
    default: break;
    }
    if (command) {
        // Shift may turn the letter upper-case on some hosts.
        std::string key = event.characters;
        // The cast matters because `tolower` is undefined for negative values. Command-Shift-Z may
        // arrive as "Z" and still becomes "redo:".
        if (key.size() == 1)
            key[0] = char(std::tolower(static_cast<unsigned char>(key[0])));
        if (key == "a") return Selector("selectAll:");
        if (key == "c") return Selector("copy:");
        if (key == "x") return Selector("cut:");
        if (key == "v") return Selector("paste:");
        if (key == "z") return Selector(shift ? "redo:" : "undo:");
        // Not `nullopt`, so that Command with an unbound letter is not taken for typed text.
        return Selector {};
    }
    return std::nullopt;
}

} // namespace appkit
