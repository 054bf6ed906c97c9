/*
 * Keeps a cell's text and its current colour apart and joins them only for drawing, so the stored
 * text never takes on a row's colour. The row state picks the colour, from the field's own choice
 * or the owner's look, and the next draw applies it to a copy of the text.
 */
#include "editor/QKAutoCompleteTextField.h"

#include "editor/QKAutoCompleteListSource.h"
#include "platform/graphics/Context.h"

namespace editor {

void QKAutoCompleteTextField::setAttributedStringValue(graphics::AttributedString text)
{
    m_text = std::move(text);
    setNeedsDisplay(true);
}

void QKAutoCompleteTextField::setTextColor(graphics::Color color)
{
    // An unchanged colour asks for no redraw.
    if (m_textColor == color)
        return;
    m_textColor = color;
    setNeedsDisplay(true);
}

// Called while the row draws, before the field draws: the colour is only recorded, since marking
// the field for display again would keep the window redrawing.
void QKAutoCompleteTextField::setRowState(uint64_t state)
{
    if (state == QKAutoCompleteRowStateActive)
        m_textColor = activeColor ? *activeColor : m_owner->look().autoCompleteWordActiveColor;
    else if (state == QKAutoCompleteRowStateNormal)
        m_textColor = normalColor ? *normalColor : m_owner->look().autoCompleteWordColor;
}

graphics::AttributedString QKAutoCompleteTextField::displayedText() const
{
    graphics::AttributedString shown = m_text;
    // Walks the runs of the stored text while changing the copy, so adding colours cannot disturb
    // the loop.
    for (const auto& run : m_text.runs()) {
        if (run.attributes.foregroundColor)
            continue;
        graphics::TextAttributes colour;
        colour.foregroundColor = m_textColor;
        shown.addAttributes(colour, run.range);
    }
    return shown;
}

void QKAutoCompleteTextField::drawRect(const graphics::Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (!context || m_text.length().value == 0)
        return;
    displayedText().drawInRect(*context, bounds());
}

} // namespace editor
