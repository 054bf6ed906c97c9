#pragma once
// The description text of the completion pop-up: a borderless label button whose attributed title
// carries font, colour, run background, alignment, letter spacing and line metrics (maximum line
// height 1.3 × the font size, line spacing 2 × the font size), drawn with font smoothing when
// enabled. It never takes the keyboard focus.

#include "platform/appkit/Button.h"

namespace editor {

class QKAntialiasedLabel : public appkit::Button {
public:
    QKAntialiasedLabel(const std::string& title, graphics::Font font, graphics::Color textColor, graphics::Color backgroundColor,
                       graphics::TextAlignment textAlignment, double letterSpacing);

    using appkit::Button::setTitle;
    void setTitle(const std::string& title, graphics::Color color, graphics::Color backgroundColor, graphics::TextAlignment textAlignment,
                  double letterSpacing);

    const graphics::Font& font() const { return m_font; }
    void setFont(graphics::Font font) { m_font = std::move(font); }
    bool antiAliasingEnabled() const { return m_antiAliasingEnabled; }
    void setAntiAliasingEnabled(bool enabled) { m_antiAliasingEnabled = enabled; }

    bool canBecomeKeyView() const override { return false; }
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    void configure();

    graphics::Font m_font;
    bool m_antiAliasingEnabled = true;
};

} // namespace editor
