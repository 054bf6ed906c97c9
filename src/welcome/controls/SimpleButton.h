#pragma once
// The flat push button of the welcome window: a layer filled with a background colour (rounded
// when asked), an attributed title, two looks (Normal and Pressed), and the click it tracks
// itself: pressed on mouse-down, Normal when dragged out, Pressed when dragged back, and the
// action sent once on a release inside.

#include "platform/appkit/Button.h"

#include <optional>

namespace welcome {

enum class SimpleButtonState { Normal, Pressed };

class SimpleButton : public appkit::Button {
public:
    explicit SimpleButton(graphics::Rect frame);

    bool canBecomeKeyView() const override { return false; }

    std::string title() const { return m_title; }
    void setTitle(const std::string& title) override;
    const graphics::Font& font() const { return m_font; }
    // None changes nothing.
    void setFont(std::optional<graphics::Font> font);

    graphics::Color titleColor() const { return m_titleColor; }
    std::optional<graphics::Color> titleColorPressed() const { return m_titleColorPressed; }
    graphics::Color backgroundColor() const { return m_backgroundColor; }
    std::optional<graphics::Color> backgroundColorPressed() const { return m_backgroundColorPressed; }
    // For Pressed the colour replaces (none clears) the pressed title colour; for Normal a colour
    // replaces the title colour and none is ignored. Either way the title shows the Normal colours.
    void titleColor(std::optional<graphics::Color> color, SimpleButtonState state);
    // For Pressed the colour replaces (none clears) the pressed background, with no redraw; for
    // Normal a colour becomes the background, of the layer at once, and the title is re-rendered.
    void backgroundColor(std::optional<graphics::Color> color, SimpleButtonState state);

    double cornerRadius() const;
    void setCornerRadius(double radius);

    SimpleButtonState buttonState() const { return m_state; }
    void setButtonState(SimpleButtonState state);

    // Renders the title in the colours of `state`.
    void updateLabel(SimpleButtonState state = SimpleButtonState::Normal);
    // The attributed title: colour, font, kerning 0.4, run background and alignment.
    void setTitle(const std::string& title, graphics::Color color, graphics::Color backgroundColor = graphics::Color::clear(),
                  graphics::TextAlignment textAlignment = graphics::TextAlignment::Center);

    bool locationInButton(const appkit::Event& event) const;

    void mouseDown(const appkit::Event& event) override;
    void mouseDragged(const appkit::Event& event) override;
    void mouseUp(const appkit::Event& event) override;
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    void setup();

    std::string m_title;
    graphics::Color m_titleColor = graphics::Color::black();
    std::optional<graphics::Color> m_titleColorPressed;
    graphics::Font m_font = graphics::Font::systemFont(13);
    graphics::Color m_backgroundColor = graphics::Color::white();
    std::optional<graphics::Color> m_backgroundColorPressed;
    SimpleButtonState m_state = SimpleButtonState::Normal;
};

} // namespace welcome
