#pragma once
// The message button of the editor's status bar: the current error in orange, or "No Errors "
// and a time in milliseconds in two greys. It sizes itself to its text (never past the room left
// in its superview), lights up under the pointer while it shows an error, and only then reacts to
// clicks, sending its action.

#include "platform/appkit/Button.h"

#include <optional>
#include <string>

namespace editor {

class ErrorButton : public appkit::Button {
public:
    explicit ErrorButton(graphics::Rect frame);

    bool errorState() const { return m_errorState; }

    void showErrorMessage(const std::string& message);
    void showOkMessageWithTime(int64_t milliseconds);
    // The width follows the superview (extra width 10).
    void superviewDidResize() { calculateWidth(10); }
    // A background of none shows the status bar's own pattern behind the text.
    using appkit::Button::setTitle;
    void setTitle(const std::string& text, const graphics::Color& color, std::optional<graphics::Color> backgroundColor = std::nullopt);
    void calculateWidth(double extraWidth);

    void setFrameSize(graphics::Size size) override;
    void mouseEntered(const appkit::Event& event) override;
    void mouseExited(const appkit::Event& event) override;
    void mouseDown(const appkit::Event& event) override;
    void mouseUp(const appkit::Event& event) override;

private:
    void configure();
    void applyHoverLook();
    void applyNormalLook();

    std::shared_ptr<appkit::TrackingArea> m_trackingArea;
    bool m_errorState = false;
    bool m_tracking = false;
    // The width of the bar at the last measure; -1 when it was measured outside one.
    double m_measuredBarWidth = -1;
};

} // namespace editor
