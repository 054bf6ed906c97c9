/*
 * Draws a scroller knob and turns presses and drags into a value from 0 to 1. The scroll view sets
 * the value and proportion, from which the knob's rectangle is computed afresh each time. In the
 * other direction, a mouse event goes through trackTo(), which sets the value and then tells the
 * enclosing scroll view to scroll to it. The two setters only request a redraw, so updates from
 * the scroll view do not call back into it.
 */
#include "platform/appkit/Scroller.h"

#include "platform/appkit/ScrollView.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

#include <algorithm>

namespace appkit {

using graphics::Color;
using graphics::Rect;

namespace {
constexpr double kMinimumKnobLength = 18;
constexpr double kKnobInset = 2;
} // namespace

Scroller::Scroller(Rect frame, Orientation orientation)
    : View(frame)
    , m_orientation(orientation)
{
}

double Scroller::scrollerWidth(ScrollerStyle style) { return style == ScrollerStyle::Overlay ? 11 : 15; }

void Scroller::setScrollerStyle(ScrollerStyle style)
{
    m_style = style;
    setNeedsDisplay(true);
}

void Scroller::setKnobStyle(ScrollerKnobStyle style)
{
    m_knobStyle = style;
    setNeedsDisplay(true);
}

void Scroller::setDoubleValue(double value)
{
    // Clamping lets callers pass positions beyond the track's ends, as a drag past the edge does.
    value = std::clamp(value, 0.0, 1.0);
    if (value == m_value)
        return;
    m_value = value;
    setNeedsDisplay(true);
}

void Scroller::setKnobProportion(double proportion)
{
    proportion = std::clamp(proportion, 0.0, 1.0);
    if (proportion == m_proportion)
        return;
    m_proportion = proportion;
    setNeedsDisplay(true);
}

Rect Scroller::trackRect() const { return bounds().insetBy(kKnobInset, kKnobInset); }

// The knob gets its share of the track, but at least the minimum and at most the whole track. On a
// track of 100, a proportion of 0.1 gives 18 instead of 10; on a track of 12 the knob is 12 long.
double Scroller::knobLength() const
{
    Rect track = trackRect();
    double length = m_orientation == Orientation::Vertical ? track.height() : track.width();
    return std::min(length, std::max(kMinimumKnobLength, length * m_proportion));
}

Rect Scroller::knobRect() const
{
    Rect track = trackRect();
    double knob = knobLength();
    if (m_orientation == Orientation::Vertical)
        return { track.minX(), track.minY() + (track.height() - knob) * m_value, track.width(), knob };
    return { track.minX() + (track.width() - knob) * m_value, track.minY(), knob, track.height() };
}

double Scroller::along(graphics::Point point) const { return m_orientation == Orientation::Vertical ? point.y : point.x; }

void Scroller::drawRect(const Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (m_style == ScrollerStyle::Legacy)
        context->fillRect(bounds(), Color::fromBytes(0xF5, 0xF5, 0xF5));
    // Nothing to scroll means no knob; a legacy scroller has its track filled by now and still
    // shows that.
    if (m_proportion >= 1)
        return;
    Rect knob = knobRect();
    double radius = std::min(knob.width(), knob.height()) / 2;
    bool light = m_knobStyle == ScrollerKnobStyle::Light;
    // By default the knob stands out from the scroll view's background: light on dark content.
    if (auto* scrollView = dynamic_cast<ScrollView*>(superview()); m_knobStyle == ScrollerKnobStyle::Default && scrollView && scrollView->drawsBackground()) {
        Color background = scrollView->backgroundColor();
        // A weighted brightness below one half counts as dark: pure red gives 0.299 and so a light
        // knob. Without a scroll view that draws a background, the default knob is dark.
        light = 0.299 * background.red + 0.587 * background.green + 0.114 * background.blue < 0.5;
    }
    Color colour = light ? Color { 1, 1, 1, 0.5 } : Color { 0, 0, 0, 0.5 };
    context->fillPath(graphics::Path::roundedRect(knob, radius, radius), colour);
}

void Scroller::mouseDown(const Event& event)
{
    if (m_proportion >= 1)
        return;
    double position = along(convertPointFromView(event.locationInWindow, nullptr));
    Rect knob = knobRect();
    double knobStart = m_orientation == Orientation::Vertical ? knob.minY() : knob.minX();
    // A press on the track moves the knob's middle there; a press on the knob grabs it.
    if (position < knobStart || position >= knobStart + knobLength()) {
        m_grabOffset = knobLength() / 2;
        trackTo(position - m_grabOffset);
    } else {
        // Remembering where the knob was grabbed keeps it from jumping under the pointer: pressed
        // at 50 with the knob at 43, the offset is 7, and a drag to 60 puts the knob at 53.
        m_grabOffset = position - knobStart;
    }
    m_dragging = true;
}

void Scroller::mouseDragged(const Event& event)
{
    if (!m_dragging)
        return;
    trackTo(along(convertPointFromView(event.locationInWindow, nullptr)) - m_grabOffset);
}

void Scroller::mouseUp(const Event&) { m_dragging = false; }

// Reverses knobRect(): a start of 43 gives (43 - 2) / 82 = 0.5. A knob that fills its track has no
// room, which yields 0 rather than a division by zero.
void Scroller::trackTo(double knobStart)
{
    Rect track = trackRect();
    double start = m_orientation == Orientation::Vertical ? track.minY() : track.minX();
    double room = (m_orientation == Orientation::Vertical ? track.height() : track.width()) - knobLength();
    setDoubleValue(room > 0 ? (knobStart - start) / room : 0);
    if (auto* scrollView = dynamic_cast<ScrollView*>(superview()))
        scrollView->scrollerDidTrack(*this);
}

} // namespace appkit
