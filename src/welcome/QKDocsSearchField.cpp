/*
 * Handles key presses for the search field by looking at the modifiers first and the key second.
 * Stepping through results is passed to the window controller, which is looked up again on each
 * press, so no pointer to it is kept. The rest acts on the field, its editor or its window
 * directly.
 */
#include "welcome/QKDocsSearchField.h"

#include "welcome/NRDocsWindowController.h"

#include "platform/appkit/Window.h"

namespace welcome {

using namespace appkit;

NRDocsWindowController* QKDocsSearchField::windowController() const
{
    // Null when the field is in no window or the window's next responder is of another type; the
    // find keys then answer false.
    Window* w = window();
    return w ? dynamic_cast<NRDocsWindowController*>(w->nextResponder()) : nullptr;
}

bool QKDocsSearchField::performKeyEquivalent(const Event& event)
{
    if (event.type != EventType::KeyDown)
        return false;
    const uint32_t flags = event.modifierFlags;
    const bool command = flags & CommandKeyMask;
    // Tested before the exact Command match below, which a press with Shift held can never pass.
    // Both cases of the letter count.
    if (command && (flags & ShiftKeyMask) && (event.characters == "G" || event.characters == "g")) {
        NRDocsWindowController* controller = windowController();
        return controller && controller->previousSearchResult();
    }
    const uint32_t modifierMask = AlphaShiftKeyMask | ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask;
    // Command must be the only one of these five modifiers: with Caps Lock or Option also on, the
    // comparison fails.
    if ((flags & modifierMask) == CommandKeyMask) {
        if (event.characters == "f" || event.characters == "l") {
            // Focus moves first, so that the editor asked for next is the one editing this field.
            if (Window* w = window(); w && w->firstResponder() != this)
                w->makeFirstResponder(this);
            if (FieldEditor* editor = currentEditor())
                editor->setSelectedRange({ foundation::Utf16Offset(0), foundation::length(editor->string()) });
            setNeedsDisplay(true);
            return true;
        }
        if (event.characters == "g") {
            NRDocsWindowController* controller = windowController();
            return controller && controller->nextSearchResult();
        }
    }
    if (event.keyCode == KeyCode::Escape) {
        if (Window* w = window())
            w->close();
        return true;
    }
    return false;
}

} // namespace welcome
