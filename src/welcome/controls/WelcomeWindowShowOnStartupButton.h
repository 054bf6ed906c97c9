#pragma once
// The show-on-startup check box. It keeps no state: the welcome window's action writes the
// preference and then tells the button which image to show. Its tracking area is renewed at
// every size change.

#include "platform/appkit/TrackingArea.h"
#include "welcome/controls/CheckboxButton.h"

namespace welcome {

class WelcomeWindowShowOnStartupButton : public CheckboxButton {
public:
    WelcomeWindowShowOnStartupButton(graphics::Rect frame, const std::string& title);

    const std::shared_ptr<appkit::TrackingArea>& trackingArea() const { return m_trackingArea; }
    void setTrackingArea(std::shared_ptr<appkit::TrackingArea> area) { m_trackingArea = std::move(area); }

    void setFrameSize(graphics::Size size) override;

private:
    std::shared_ptr<appkit::TrackingArea> m_trackingArea;
};

} // namespace welcome
