#pragma once
// A push button: a title (plain or attributed), an optional image, a bezel when bordered, and the
// standard click. A switch (a check box) draws a box showing its state, with its title beside it.
// The click: pressing highlights it, dragging out and back follows the pointer, and a release
// inside sends the action once.
//
// `mouseDown` runs the whole click. Given a press, it starts tracking and the window's later drag
// and release events finish it; given an event of a released button (a mouse-up), the click is
// over at once and the action is sent when that event lies inside.

#include "platform/appkit/Control.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Image.h"

#include <optional>
#include <string>

namespace appkit {

// Button types with the platform's values.
enum class ButtonType { MomentaryLight = 0, PushOnPushOff = 1, Toggle = 2, Switch = 3, Radio = 4, MomentaryChange = 5, OnOff = 6, MomentaryPushIn = 7 };
// Control states with the platform's values.
enum class ControlStateValue { Mixed = -1, Off = 0, On = 1 };

class Button : public Control {
public:
    using Control::Control;

    // The plain title, shown in the system font of 13 points, black and centred.
    std::string title() const { return m_attributedTitle.utf8(); }
    virtual void setTitle(const std::string& title);
    const graphics::AttributedString& attributedTitle() const { return m_attributedTitle; }
    void setAttributedTitle(graphics::AttributedString title);

    const std::optional<graphics::Image>& image() const { return m_image; }
    void setImage(std::optional<graphics::Image> image);

    ButtonType buttonType() const { return m_buttonType; }
    void setButtonType(ButtonType type)
    {
        m_buttonType = type;
        setNeedsDisplay(true);
    }
    // The side of a switch's box, in points.
    static constexpr double kCheckBoxSide = 14;
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    ControlStateValue state() const { return m_state; }
    void setState(ControlStateValue state);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // The background the button's cell paints behind its title (clear: none).
    graphics::Color cellBackgroundColor() const { return m_cellBackgroundColor; }
    void setCellBackgroundColor(graphics::Color color);

    // Sends the action as a click would, without the pointer.
    void performClick();

    bool acceptsFirstResponder() const override { return false; }
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void drawRect(const graphics::Rect& dirtyRect) override;

protected:
    // The title as `drawRect` lays it out: the attributed title itself unless a subclass fits it.
    virtual graphics::AttributedString titleForDrawing() const { return m_attributedTitle; }
    // Where the title is drawn: vertically centred in the bounds.
    graphics::Rect titleRect() const;
    bool containsEventLocation(const Event& event) const;

private:
    void finishClick(const Event& event);
    void drawCheckBox(graphics::Context& context) const;

    graphics::AttributedString m_attributedTitle;
    std::optional<graphics::Image> m_image;
    ButtonType m_buttonType = ButtonType::MomentaryPushIn;
    bool m_bordered = true;
    ControlStateValue m_state = ControlStateValue::Off;
    bool m_highlighted = false;
    bool m_tracking = false;
    graphics::Color m_cellBackgroundColor = graphics::Color::clear();
};

} // namespace appkit
