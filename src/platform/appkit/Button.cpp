#include "platform/appkit/Button.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"

namespace appkit {

using graphics::Color;
using graphics::Rect;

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

bool Button::containsEventLocation(const Event& event) const
{
    return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void Button::performClick()
{
    if (!isEnabled())
        return;
    if (m_buttonType == ButtonType::PushOnPushOff || m_buttonType == ButtonType::Toggle || m_buttonType == ButtonType::Switch
        || m_buttonType == ButtonType::OnOff)
        setState(m_state == ControlStateValue::On ? ControlStateValue::Off : ControlStateValue::On);
    else if (m_buttonType == ButtonType::Radio)
        setState(ControlStateValue::On);
    sendAction();
}

void Button::finishClick(const Event& event)
{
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
    Rect b = bounds();
    double height = m_attributedTitle.boundingRect({ b.width(), 1e9 }, graphics::UsesLineFragmentOrigin).height();
    return { b.minX(), b.midY() - height / 2, b.width(), height };
}

void Button::drawRect(const Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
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
