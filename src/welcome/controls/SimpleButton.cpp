/*
 * Keeps the button's colours, font and title in members and renders them in two places, the
 * layer's background and the attributed title. setButtonState records the state and brings both in
 * line with it, while the plain title and font setters re-render only the title, in its Normal
 * look. The mouse handlers drive setButtonState, and mouseUp turns to the base class for the
 * action.
 */
#include "welcome/controls/SimpleButton.h"

#include "welcome/controls/FontSmoothing.h"

namespace welcome {

using graphics::Color;

SimpleButton::SimpleButton(graphics::Rect frame)
    : appkit::Button(frame)
{
    setup();
}

void SimpleButton::setup()
{
    setButtonType(appkit::ButtonType::MomentaryChange);
    setBordered(false);
    setWantsLayer(true);
    setCellBackgroundColor(Color::clear());
}

void SimpleButton::setTitle(const std::string& title)
{
    m_title = title;
    updateLabel(SimpleButtonState::Normal);
}

void SimpleButton::setFont(std::optional<graphics::Font> font)
{
    if (!font)
        return;
    m_font = *font;
    updateLabel(SimpleButtonState::Normal);
}

void SimpleButton::titleColor(std::optional<Color> color, SimpleButtonState state)
{
    if (state == SimpleButtonState::Pressed)
        m_titleColorPressed = color;
    else if (color)
        m_titleColor = *color;
    updateLabel(SimpleButtonState::Normal);
}

void SimpleButton::backgroundColor(std::optional<Color> color, SimpleButtonState state)
{
    if (state == SimpleButtonState::Pressed) {
        // The stored colour takes effect at the next setButtonState or updateLabel call for
        // Pressed.
        m_backgroundColorPressed = color;
        return;
    }
    if (!color)
        return;
    m_backgroundColor = *color;
    if (layer()) {
        layer()->backgroundColor = *color;
        setNeedsDisplay(true);
    }
    updateLabel(SimpleButtonState::Normal);
}

double SimpleButton::cornerRadius() const { return layer() ? layer()->cornerRadius : 0; }

void SimpleButton::setCornerRadius(double radius)
{
    // The radius is kept nowhere but in the layer, so without a layer the call has no effect.
    if (!layer())
        return;
    layer()->cornerRadius = radius;
    setNeedsDisplay(true);
}

void SimpleButton::setButtonState(SimpleButtonState state)
{
    m_state = state;
    if (layer()) {
        // With no pressed background the layer keeps the colour it has, so a press from Normal
        // leaves the background unchanged. updateLabel makes the matching choice for the title's
        // run background.
        if (state == SimpleButtonState::Pressed && m_backgroundColorPressed)
            layer()->backgroundColor = *m_backgroundColorPressed;
        else if (state == SimpleButtonState::Normal)
            layer()->backgroundColor = m_backgroundColor;
        setNeedsDisplay(true);
    }
    updateLabel(state);
}

void SimpleButton::updateLabel(SimpleButtonState state)
{
    bool pressed = state == SimpleButtonState::Pressed;
    // Each colour falls back on its own: if only a pressed title colour is set, a press draws that
    // colour on the normal background.
    Color title = pressed && m_titleColorPressed ? *m_titleColorPressed : m_titleColor;
    Color background = pressed && m_backgroundColorPressed ? *m_backgroundColorPressed : m_backgroundColor;
    // This must be the overload that takes colours. The one that takes only a title calls
    // updateLabel itself, so using it here would recurse without end.
    setTitle(m_title, title, background, graphics::TextAlignment::Center);
}

void SimpleButton::setTitle(const std::string& title, Color color, Color backgroundColor, graphics::TextAlignment textAlignment)
{
    graphics::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = m_font;
    attributes.kern = 0.4f;
    attributes.backgroundColor = backgroundColor;
    attributes.paragraphStyle = graphics::ParagraphStyle { textAlignment };
    setAttributedTitle(graphics::AttributedString::fromUtf8(title, attributes));
}

bool SimpleButton::locationInButton(const appkit::Event& event) const
{
    return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void SimpleButton::mouseDown(const appkit::Event&)
{
    // The base button's tracking does not run: nothing is sent on the press.
    setButtonState(SimpleButtonState::Pressed);
}

void SimpleButton::mouseDragged(const appkit::Event& event)
{
    // Runs for each drag event, so the title is rendered again even when the state stays the same.
    setButtonState(locationInButton(event) ? SimpleButtonState::Pressed : SimpleButtonState::Normal);
}

void SimpleButton::mouseUp(const appkit::Event& event)
{
    // The look returns to Normal before the action is sent, so code run by the action finds the
    // button already at rest.
    setButtonState(SimpleButtonState::Normal);
    // The base button's click, given the release, ends at once and sends the action.
    if (locationInButton(event))
        appkit::Button::mouseDown(event);
}

void SimpleButton::drawRect(const graphics::Rect& dirtyRect)
{
    drawWithFontSmoothing([&] { appkit::Button::drawRect(dirtyRect); });
}

} // namespace welcome
