/*
 * Sets up the look that the check boxes share and measures the button from its title. The
 * constructor's order matters: the title is set before calculateWidth, which measures it. The
 * state is not stored here, since setState only swaps the image, so a subclass that has to know
 * its state must keep it itself.
 */
#include "welcome/controls/CheckboxButton.h"

#include "platform/graphics/ColorExtras.h"
#include "welcome/controls/FontSmoothing.h"
#include "welcome/controls/FontWeight.h"

#include <cfloat>
#include <cmath>

namespace welcome {

CheckboxButton::CheckboxButton(graphics::Rect frame, const std::string& title, CheckboxStyle style)
    : appkit::Button(frame)
    , m_style(style)
    , m_imageView(std::make_shared<appkit::ImageView>())
{
    configure();
    setTitle(title, graphics::colorWithHexColorString("62626B"), m_style.defaultBackground);
    calculateWidth(m_style.widthPadding);
}

void CheckboxButton::configure()
{
    setButtonType(appkit::ButtonType::MomentaryChange);
    setBordered(false);
    setWantsLayer(true);
    layer()->cornerRadius = 3.0;
    // Not virtual here: the subclass is not made yet, and the base look is Unchecked anyway.
    CheckboxButton::setState(CheckboxState::Unchecked);
    m_imageView->setFrame(m_style.imageFrame);
    addSubview(m_imageView);
}

void CheckboxButton::setState(CheckboxState state)
{
    m_imageView->setImage(graphics::Image::named(imageName(state)));
}

void CheckboxButton::setTitle(const std::string& title, graphics::Color color, std::optional<graphics::Color> backgroundColor)
{
    graphics::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = systemFontOfSize(11, FontWeight::Light);
    attributes.kern = m_style.kern;
    // A caller that names no background gets the one from the style, as the constructor does
    // explicitly.
    attributes.backgroundColor = backgroundColor.value_or(m_style.defaultBackground);
    attributes.paragraphStyle = graphics::ParagraphStyle { graphics::TextAlignment::Right };
    setAttributedTitle(graphics::AttributedString::fromUtf8(title, attributes));
}

void CheckboxButton::calculateWidth(double padding)
{
    // The measuring box is practically unbounded, so lack of room never wraps the title and the
    // result is its natural width.
    graphics::Rect measured = attributedTitle().boundingRect({ DBL_MAX, DBL_MAX }, graphics::UsesLineFragmentOrigin | graphics::UsesFontLeading);
    // The padding is added before rounding: a title of 80.2 points with a padding of 26 gives
    // 106.2, rounded up to 107.
    double width = std::ceil(measured.width() + padding);
    // The origin and height stay as they are, so a longer title moves only the right edge.
    setFrame({ frame().minX(), frame().minY(), width, bounds().height() });
}

void CheckboxButton::drawRect(const graphics::Rect& dirtyRect)
{
    drawWithFontSmoothing([&] { appkit::Button::drawRect(dirtyRect); });
}

} // namespace welcome
