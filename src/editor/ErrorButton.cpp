/*
 * Shows one message at a time and keeps its look, tool tip and width in step with it.
 * m_errorState, set by the two show methods, decides whether the pointer and the mouse have an
 * effect. Each new message is measured again unless the success message is the one already shown
 * in a bar of the same width. The hover and normal looks keep the text and only rebuild its
 * colours.
 */
#include "editor/ErrorButton.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/ColorExtras.h"

#include <cmath>
#include <limits>

namespace editor {

namespace {
const graphics::Color& errorColor() { static const graphics::Color c = graphics::colorWithHexColorString("FFC22C"); return c; }
const graphics::Color& hoverColor() { static const graphics::Color c = graphics::colorWithHexColorString("222224"); return c; }
// Must equal the length of the literal in showOkMessageWithTime: in "No Errors 12ms" the darker
// grey starts at offset 10, on the "1".
constexpr int64_t kOkPrefixLength = 10; // "No Errors "

graphics::AttributedString titleWith(const std::string& text, const graphics::Color& color, std::optional<graphics::Color> backgroundColor)
{
    graphics::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = graphics::Font::systemFont(11);
    attributes.backgroundColor = backgroundColor;
    graphics::ParagraphStyle style;
    style.alignment = graphics::TextAlignment::Center;
    // One line in the status bar, ending in an ellipsis where the room ends.
    style.lineBreakMode = graphics::LineBreakMode::ByTruncatingTail;
    attributes.paragraphStyle = style;
    return graphics::AttributedString::fromUtf8(text, attributes);
}
} // namespace

ErrorButton::ErrorButton(graphics::Rect frame)
    : appkit::Button(frame)
{
    configure();
}

void ErrorButton::configure()
{
    setButtonType(appkit::ButtonType::MomentaryChange);
    setBordered(false);
    setWantsLayer(true);
    layer()->cornerRadius = 2.0;
}

void ErrorButton::setTitle(const std::string& text, const graphics::Color& color, std::optional<graphics::Color> backgroundColor)
{
    setAttributedTitle(titleWith(text, color, backgroundColor));
}

void ErrorButton::showErrorMessage(const std::string& message)
{
    m_errorState = true;
    // The breaks are dropped without a space in their place, so "a\nb" shows as "ab"; the tool tip
    // keeps the message as it came.
    std::string text;
    for (char c : message)
        if (c != '\n' && c != '\r') // a line break of either kind joins the lines
            text.push_back(c);
    setTitle(text, errorColor());
    // The whole message, however long, shows when the pointer rests on it.
    setToolTip(message);
    calculateWidth(10);
}

void ErrorButton::showOkMessageWithTime(int64_t milliseconds)
{
    graphics::AttributedString title = titleWith("No Errors " + std::to_string(milliseconds) + "ms", graphics::colorWithHexColorString("62626B"), std::nullopt);
    graphics::TextAttributes darker;
    darker.foregroundColor = graphics::colorWithHexColorString("414146");
    title.addAttributes(darker, foundation::Range::fromBounds(foundation::Utf16Offset(kOkPrefixLength), title.length()));
    // Every keystroke shows the message again: when nothing about it changes, the button is
    // neither redrawn nor, in a bar of the width it was measured in, measured again.
    const bool unchanged = !m_errorState && title == attributedTitle() && layer()->backgroundColor == graphics::Color::clear();
    // Cleared only after `unchanged` has been worked out, since coming from an error always calls
    // for a redraw.
    m_errorState = false;
    setToolTip({});
    // The text alone is not enough to skip measuring: the room depends on the bar, so a bar of
    // another width needs a new measure.
    if (unchanged && superview() && superview()->frame().width() == m_measuredBarWidth)
        return;
    if (!unchanged) {
        setAttributedTitle(title);
        layer()->backgroundColor = graphics::Color::clear();
    }
    calculateWidth(10);
}

void ErrorButton::calculateWidth(double extraWidth)
{
    const double huge = std::numeric_limits<double>::max();
    const double textWidth = attributedTitle().boundingRect(graphics::Size { huge, huge }, graphics::UsesLineFragmentOrigin | graphics::UsesFontLeading).width();
    const double wanted = std::ceil(textWidth + extraWidth);
    // Recorded at each measure, so that showOkMessageWithTime can tell whether the result still
    // holds.
    m_measuredBarWidth = superview() ? superview()->frame().width() : -1;
    // In a bar 300 wide with the button at x 20, the room is 300 - (20 + 60) = 220. Without a
    // superview the room is one more than the wanted width, so the text alone decides.
    const double room = superview() ? superview()->frame().width() - (frame().minX() + 60) : wanted + 1;
    // Never negative: a status bar narrower than the button's place leaves it empty, not inverted.
    const double limit = std::max(0.0, room);
    const double width = wanted < limit ? wanted : limit;
    setFrame(graphics::Rect { frame().minX(), frame().minY(), width, bounds().height() });
}

void ErrorButton::setFrameSize(graphics::Size size)
{
    appkit::Button::setFrameSize(size);
    // A tracking area is made for fixed bounds, so each size change replaces it; the old one is
    // removed first, or the pointer would be reported for both.
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea.get());
    m_trackingArea = std::make_shared<appkit::TrackingArea>(bounds(), appkit::TrackingMouseEnteredAndExited | appkit::TrackingActiveInKeyWindow, this);
    addTrackingArea(m_trackingArea);
}

void ErrorButton::applyHoverLook()
{
    layer()->backgroundColor = hoverColor();
    // title() gives back the plain text, which is set again with new colours; the text needs the
    // hover background as well as the layer.
    setTitle(title(), errorColor(), hoverColor());
}

void ErrorButton::applyNormalLook()
{
    layer()->backgroundColor = graphics::Color::clear();
    setTitle(title(), errorColor());
}

void ErrorButton::mouseEntered(const appkit::Event& event)
{
    appkit::Button::mouseEntered(event);
    if (m_errorState)
        applyHoverLook();
}

void ErrorButton::mouseExited(const appkit::Event& event)
{
    appkit::Button::mouseExited(event);
    // Cleared in both states, because a success message may have replaced the error while the
    // pointer was inside.
    layer()->backgroundColor = graphics::Color::clear();
    if (m_errorState)
        setTitle(title(), errorColor());
}

void ErrorButton::mouseDown(const appkit::Event& event)
{
    // Outside the error state a press does nothing at all: no highlight, no action.
    if (!m_errorState)
        return;
    // Remembers that this press was accepted, so that mouseUp can pass over the release of a press
    // that was ignored.
    m_tracking = true;
    appkit::Button::mouseDown(event);
}

void ErrorButton::mouseUp(const appkit::Event& event)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    appkit::Button::mouseUp(event);
    // The release point picks the look: still inside keeps the hover colours, outside returns to
    // the normal ones. m_errorState is read only after the base class has handled the release, as
    // the message may have changed by then.
    const graphics::Point inside = convertPointFromView(event.locationInWindow, nullptr);
    if (m_errorState && bounds().contains(inside))
        applyHoverLook();
    else if (m_errorState)
        applyNormalLook();
}

} // namespace editor
