#pragma once
// What the welcome window's two check-box buttons share: a borderless button with a 14-point box
// image at its left end and a small light title aligned to its right edge, sized to its title.
// `WelcomeWindowEmailCourseButton` and `WelcomeWindowShowOnStartupButton` differ in the values of
// `CheckboxStyle`.

#include "platform/appkit/Button.h"
#include "platform/appkit/ImageView.h"
#include "welcome/controls/CheckboxState.h"

#include <optional>

namespace welcome {

struct CheckboxStyle {
    graphics::Color defaultBackground;
    std::optional<float> kern;
    double widthPadding;
    graphics::Rect imageFrame;
};

class CheckboxButton : public appkit::Button {
public:
    const std::shared_ptr<appkit::ImageView>& imageView() const { return m_imageView; }

    // Shows the image of `state`.
    virtual void setState(CheckboxState state);
    // The attributed title: colour, light 11-point font, the style's kerning, run background and
    // right alignment. The size does not change.
    using appkit::Button::setTitle;
    void setTitle(const std::string& title, graphics::Color color, std::optional<graphics::Color> backgroundColor = std::nullopt);
    // Fits the width to the title plus `padding`, rounded up to a whole point.
    void calculateWidth(double padding = 0);
    void superviewDidResize() { calculateWidth(m_style.widthPadding); }

    void drawRect(const graphics::Rect& dirtyRect) override;

protected:
    CheckboxButton(graphics::Rect frame, const std::string& title, CheckboxStyle style);

private:
    void configure();

    CheckboxStyle m_style;
    std::shared_ptr<appkit::ImageView> m_imageView;
};

} // namespace welcome
