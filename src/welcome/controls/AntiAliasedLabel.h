#pragma once
// The static text of the welcome window: an attributed title with colour, font, kerning (derived
// from the font size when no letter spacing is given), run background and paragraph style. It
// never takes the keyboard focus, hands every mouse event to its superview (so a click on a label
// inside a clickable tile reaches the tile), lets the window be dragged by it, and draws with font
// smoothing.

#include "platform/appkit/Button.h"

#include <optional>
#include <vector>

namespace welcome {

// Maps `value` from the range `from` onto the range `to` (first two numbers of each):
// to[0] + |value − from[0]| × |to[1] − to[0]| ÷ |from[1] − from[0]|, clamped into `to` when `limit`.
// With fewer than two numbers in either range the value comes back unchanged. An empty `from`
// range (from[0] = from[1]) maps every value to to[0] instead of dividing by zero.
float modulate(double value, const std::vector<double>& from, const std::vector<double>& to, bool limit = false);

class AntiAliasedLabel : public appkit::Button {
public:
    AntiAliasedLabel(graphics::Rect frame, const std::string& title, graphics::Font font, graphics::Color textColor,
                     graphics::Color backgroundColor, graphics::TextAlignment textAlignment = graphics::TextAlignment::Center,
                     std::optional<float> letterSpacing = std::nullopt);

    const graphics::Font& font() const { return m_font; }

    bool mouseDownCanMoveWindow() const override { return true; }
    bool canBecomeKeyView() const override { return false; }
    void mouseDown(const appkit::Event& event) override;
    void mouseDragged(const appkit::Event& event) override;
    void mouseUp(const appkit::Event& event) override;
    void drawRect(const graphics::Rect& dirtyRect) override;

    // The title as drawn, so that no text reaches past the label: wrapped at the label's width
    // while the wrapped lines fit its height; otherwise every line the caller gave stays one line
    // and ends in an ellipsis at the label's edge (a face wider than the one the layout was made
    // for would else push a third line into a two-line label).
    graphics::AttributedString titleForDrawing() const override;

    using appkit::Button::setTitle;
    void setTitle(const std::string& title, graphics::Color color, graphics::Color backgroundColor = graphics::Color::clear(),
                  graphics::TextAlignment textAlignment = graphics::TextAlignment::Center, std::optional<float> letterSpacing = std::nullopt);
    float modulate(double value, const std::vector<double>& from, const std::vector<double>& to, bool limit = false) const
    {
        return welcome::modulate(value, from, to, limit);
    }

private:
    void configure();

    graphics::Font m_font;
};

} // namespace welcome
