/*
 * Sets up a borderless text button whose width follows its title. The constructor sets the look,
 * then the title, then the width, and that order matters because calculateWidth measures the
 * attributed title already in place.
 */
#include "welcome/WelcomeWindowOpenProjectButton.h"

#include "welcome/controls/FontSmoothing.h"

#include <cfloat>
#include <cmath>

namespace welcome {

WelcomeWindowOpenProjectButton::WelcomeWindowOpenProjectButton(graphics::Rect frame, const std::string& title)
    : appkit::Button(frame)
{
    configure();
    setTitle(title, graphics::Color::black(), graphics::Color::white());
    calculateWidth(10);
}

void WelcomeWindowOpenProjectButton::configure()
{
    setButtonType(appkit::ButtonType::MomentaryChange);
    setBordered(false);
    setWantsLayer(true);
    layer()->cornerRadius = 3;
}

void WelcomeWindowOpenProjectButton::setTitle(const std::string& title, graphics::Color color, graphics::Color backgroundColor)
{
    graphics::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = graphics::Font::systemFont(12);
    attributes.backgroundColor = backgroundColor;
    attributes.paragraphStyle = graphics::ParagraphStyle { graphics::TextAlignment::Center };
    setAttributedTitle(graphics::AttributedString::fromUtf8(title, attributes));
}

void WelcomeWindowOpenProjectButton::calculateWidth(double extra)
{
    // The unbounded size keeps a long title from wrapping, so the measured width is that of the
    // unwrapped text.
    graphics::Rect measured = attributedTitle().boundingRect({ DBL_MAX, DBL_MAX }, graphics::UsesLineFragmentOrigin | graphics::UsesFontLeading);
    // A title measuring 93.4 points with an extra of 10 gives ceil(103.4) = 104.
    double width = std::ceil(measured.width() + extra);
    setFrame({ frame().minX(), frame().minY(), width, bounds().height() });
}

void WelcomeWindowOpenProjectButton::setFrameSize(graphics::Size size)
{
    // The base class goes first, so that the bounds() read below already have the new size.
    appkit::Button::setFrameSize(size);
    // The old area is taken off before its pointer is replaced; otherwise it would stay registered
    // with its outdated rectangle.
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea.get());
    m_trackingArea = std::make_shared<appkit::TrackingArea>(
        bounds(), appkit::TrackingMouseEnteredAndExited | appkit::TrackingActiveAlways | appkit::TrackingEnabledDuringMouseDrag, this);
    addTrackingArea(m_trackingArea);
}

void WelcomeWindowOpenProjectButton::drawRect(const graphics::Rect& dirtyRect)
{
    drawWithFontSmoothing([&] { appkit::Button::drawRect(dirtyRect); });
}

} // namespace welcome
