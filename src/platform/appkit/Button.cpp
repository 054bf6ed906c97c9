/*
 * Turns pointer events into clicks and draws the button from its stored title, image, state and
 * highlight. A press starts tracking, drags update the highlight, and the release ends in
 * finishClick, which hands over to performClick when the pointer is inside; performClick changes
 * the state and then sends the action. The setters store a value and ask for a redraw, and
 * drawRect later reads those values, taking a separate path for a switch.
 */
#include "platform/appkit/Button.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace appkit {

using graphics::Color;
using graphics::Rect;

// Builds an attributed title with fixed attributes, so any styling of an earlier attributed title
// is lost.
void Button::setTitle(const std::string& title)
{
    graphics::TextAttributes attributes;
    attributes.font = graphics::Font::systemFont(13);
    attributes.foregroundColor = Color::black();
    attributes.paragraphStyle = graphics::ParagraphStyle { graphics::TextAlignment::Center };
    setAttributedTitle(graphics::AttributedString::fromUtf8(title, attributes));
}

void Button::setAttributedTitle(graphics::AttributedString title)
{
    m_attributedTitle = std::move(title);
    setNeedsDisplay(true);
}

void Button::setImage(std::optional<graphics::Image> image)
{
    m_image = std::move(image);
    setNeedsDisplay(true);
}

void Button::setBordered(bool bordered)
{
    m_bordered = bordered;
    setNeedsDisplay(true);
}

void Button::setState(ControlStateValue state)
{
    m_state = state;
    setNeedsDisplay(true);
}

void Button::setHighlighted(bool highlighted)
{
    // Drag events call this repeatedly, so a redraw is requested only when the pointer crosses the
    // edge.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay(true);
}

void Button::setCellBackgroundColor(Color color)
{
    m_cellBackgroundColor = color;
    setNeedsDisplay(true);
}

// The null view stands for window coordinates, the space in which events carry their location.
bool Button::containsEventLocation(const Event& event) const
{
    return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void Button::performClick()
{
    if (!isEnabled())
        return;
    // The state changes before the action goes out, so the receiver reads the new value. These
    // types flip: On becomes Off, while both Off and Mixed become On.
    if (m_buttonType == ButtonType::PushOnPushOff || m_buttonType == ButtonType::Toggle || m_buttonType == ButtonType::Switch
        || m_buttonType == ButtonType::OnOff)
        setState(m_state == ControlStateValue::On ? ControlStateValue::Off : ControlStateValue::On);
    else if (m_buttonType == ButtonType::Radio)
        setState(ControlStateValue::On);
    // Types without a state of their own reach this unchanged, and a radio button that is already
    // On still sends its action.
    sendAction();
}

void Button::finishClick(const Event& event)
{
    // Tracking and highlight are cleared first, so the action runs with the button already back at
    // rest, and a release outside restores the look without sending anything.
    m_tracking = false;
    setHighlighted(false);
    if (containsEventLocation(event))
        performClick();
}

void Button::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    if (event.isMouseUp()) {
        // The button is no longer held: the click ends here.
        finishClick(event);
        return;
    }
    m_tracking = true;
    setHighlighted(true);
}

void Button::mouseDragged(const Event& event)
{
    // Drags count only after a press this button accepted; a disabled button never starts
    // tracking.
    if (m_tracking)
        setHighlighted(containsEventLocation(event));
}

void Button::mouseUp(const Event& event)
{
    if (m_tracking)
        finishClick(event);
}

Rect Button::titleRect() const
{
    // Measures the title at the full width with practically unlimited height, then centres it: in
    // bounds 24 high starting at 0, a title 16 high starts at 12 - 8 = 4.
    Rect b = bounds();
    double height = m_attributedTitle.boundingRect({ b.width(), 1e9 }, graphics::UsesLineFragmentOrigin).height();
    return { b.minX(), b.midY() - height / 2, b.width(), height };
}

void Button::drawCheckBox(graphics::Context& context) const
{
    Rect b = bounds();
    // A box of 14 points at the left end, vertically centred: white with a grey edge when off,
    // filled blue with a white tick when on.
    Rect box { b.minX() + 1, std::round(b.midY() - kCheckBoxSide / 2), kCheckBoxSide, kCheckBoxSide };
    // The half-point inset puts the one-point stroke on whole points, which works because the
    // box's y was rounded: a height of 19 gives 9.5 - 7 = 2.5, rounded to 3.
    auto outline = graphics::Path::roundedRect(box.insetBy(0.5, 0.5), 3, 3);
    bool on = m_state == ControlStateValue::On;
    Color accent = Color::fromBytes(0x35, 0x84, 0xE4);
    context.fillPath(outline, on ? accent : (m_highlighted ? Color::fromBytes(0xE8, 0xE8, 0xE8) : Color::white()));
    context.strokePath(outline, on ? accent : Color::fromBytes(0x90, 0x90, 0x90), 1);
    if (on) {
        // The tick's corner points at the box's bottom whichever way the view's y runs.
        double down = isFlipped() ? 1 : -1;
        double cx = box.midX(), cy = box.midY();
        graphics::Path tick;
        tick.moveTo({ cx - 3.5, cy });
        tick.lineTo({ cx - 1, cy + 2.5 * down });
        tick.lineTo({ cx + 3.5, cy - 3 * down });
        context.strokePath(tick, Color::white(), 2);
    }
    if (m_attributedTitle.length().value > 0) {
        // The title follows the box, left-aligned.
        graphics::AttributedString title = titleForDrawing();
        // Overrides the centred paragraph style that setTitle applies, on the copy being drawn
        // only; the stored title keeps its own.
        graphics::TextAttributes left;
        left.paragraphStyle = graphics::ParagraphStyle { graphics::TextAlignment::Left };
        title.addAttributes(left, title.fullRange());
        // The text starts 21 points from the left edge: 1 of margin, 14 of box and 6 of gap. In a
        // button 100 wide it gets 79 points, and below 21 the width stops at 0 instead of going
        // negative.
        double x = box.maxX() + 6;
        graphics::TextLayout layout(title, std::max(0.0, b.maxX() - x));
        double height = layout.size().height;
        layout.drawInRect(context, { x, b.midY() - height / 2, std::max(0.0, b.maxX() - x), height });
    }
}

void Button::drawRect(const Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    if (m_buttonType == ButtonType::Switch) {
        drawCheckBox(*context);
        return;
    }
    // Layers are painted from back to front: bezel, cell background, image, title. The cell
    // background fills the whole bounds, so an opaque one covers the bezel.
    Rect b = bounds();
    if (m_bordered) {
        Color face = m_highlighted ? Color::fromBytes(0xD0, 0xD0, 0xD0) : Color::white();
        auto bezel = graphics::Path::roundedRect(b.insetBy(0.5, 0.5), 4, 4);
        context->fillPath(bezel, face);
        context->strokePath(bezel, Color::fromBytes(0xB0, 0xB0, 0xB0), 1);
    }
    if (!m_cellBackgroundColor.isClear())
        context->fillRect(b, m_cellBackgroundColor);
    if (m_image) {
        graphics::Size size = m_image->size();
        // The image keeps its own size and is centred, so one larger than the button extends
        // equally past opposite edges.
        Rect imageRect { b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height };
        context->drawImage(*m_image, imageRect);
    }
    if (m_attributedTitle.length().value > 0) {
        // One layout both measures and draws the title.
        graphics::TextLayout layout(titleForDrawing(), b.width());
        double height = layout.size().height;
        layout.drawInRect(*context, { b.minX(), b.midY() - height / 2, b.width(), height });
    }
}

} // namespace appkit
