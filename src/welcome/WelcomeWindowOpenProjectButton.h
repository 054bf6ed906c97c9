#pragma once
// The text button of the recents sidebar's bottom bar ("Open prototype..."): borderless, black
// 12-point text on white, as wide as its title plus a little room, with a tracking area over its
// bounds renewed at every size change.

#include "platform/appkit/Button.h"
#include "platform/appkit/TrackingArea.h"

namespace welcome {

class WelcomeWindowOpenProjectButton : public appkit::Button {
public:
    WelcomeWindowOpenProjectButton(graphics::Rect frame, const std::string& title);

    // Replaces the attributed title; the width stays until `calculateWidth`.
    using appkit::Button::setTitle;
    void setTitle(const std::string& title, graphics::Color color, graphics::Color backgroundColor);
    // Fits the width to the title plus `extra`, rounded up to a whole point.
    void calculateWidth(double extra = 0);
    void superviewDidResize() { calculateWidth(10); }
    void setFrameSize(graphics::Size size) override;
    void drawRect(const graphics::Rect& dirtyRect) override;

    const std::shared_ptr<appkit::TrackingArea>& trackingArea() const { return m_trackingArea; }

private:
    void configure();

    std::shared_ptr<appkit::TrackingArea> m_trackingArea;
};

} // namespace welcome
