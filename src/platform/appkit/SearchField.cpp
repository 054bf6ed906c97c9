/*
 * Draws a rounded search box around a text field's editing and sends the action when a key empties
 * the text.
 */
#include "platform/appkit/SearchField.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace appkit {

SearchField::SearchField(graphics::Rect frame) : TextField(frame)
{
    setPlaceholderString("Search");
    // The field's own bezel and background are off because drawRect() paints the capsule that
    // replaces them.
    setBezeled(false);
    setDrawsBackground(false);
}

void SearchField::keyDown(const Event& event)
{
    if (event.type == EventType::KeyDown && performKeyEquivalent(event))
        return;
    const bool hadText = !stringValue().empty();
    // Set before the field handles the key, since Return sends the action from in there, and
    // cleared once the key is done.
    m_actionModifierFlags = event.modifierFlags;
    TextField::keyDown(event);
    // Emptying the field ends the search: tell the target as Return would.
    if (hadText && stringValue().empty())
        sendAction();
    m_actionModifierFlags = 0;
}

void SearchField::drawRect(const graphics::Rect& dirtyRect)
{
    if (graphics::Context* context = graphics::Context::current()) {
        const graphics::Rect box = bounds().insetBy(0.5, 0.5);
        const graphics::Path outline = graphics::Path::roundedRect(box, box.height() / 2, box.height() / 2);
        context->fillPath(outline, graphics::Color::white());
        context->strokePath(outline, graphics::Color::fromBytes(0xC8, 0xC8, 0xCC), 1);
    }
    TextField::drawRect(dirtyRect);
}

} // namespace appkit
