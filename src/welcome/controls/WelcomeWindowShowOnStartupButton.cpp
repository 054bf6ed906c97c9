#include "welcome/controls/WelcomeWindowShowOnStartupButton.h"

#include "platform/graphics/ColorExtras.h"

namespace welcome {

WelcomeWindowShowOnStartupButton::WelcomeWindowShowOnStartupButton(graphics::Rect frame, const std::string& title)
    : CheckboxButton(frame, title, CheckboxStyle { graphics::colorWithHexColorString("151517"), std::nullopt, 23, { 1, 6, 14, 14 } })
{
    // The base constructor sized the button before this class existed; size it once more so that
    // the button starts with its tracking area, as every later size change renews it.
    calculateWidth(23);
}

void WelcomeWindowShowOnStartupButton::setFrameSize(graphics::Size size)
{
    CheckboxButton::setFrameSize(size);
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea.get());
    m_trackingArea = std::make_shared<appkit::TrackingArea>(
        bounds(), appkit::TrackingEnabledDuringMouseDrag | appkit::TrackingMouseEnteredAndExited | appkit::TrackingActiveAlways, this);
    addTrackingArea(m_trackingArea);
}

} // namespace welcome
