/*
 * Paints progress as a thin bar or a ring of spokes and animates it with a repeating timer. The
 * timer only requests redraws; drawRect derives the position from the clock time since
 * startAnimation, so a late tick costs smoothness and not speed. The setters also just store their
 * value and request a redraw, leaving all the arithmetic to drawRect.
 */
#include "platform/appkit/ProgressIndicator.h"

#include "platform/appkit/Animation.h"
#include "platform/dispatch/Timer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>

namespace appkit {

using graphics::Color;
using graphics::Rect;

// The timer's callback holds a bare `this`, so the timer has to be invalidated before the object
// goes.
ProgressIndicator::~ProgressIndicator() { stopAnimation(); }

void ProgressIndicator::setStyle(Style style) { m_style = style; setNeedsDisplay(true); }
void ProgressIndicator::setIndeterminate(bool indeterminate) { m_indeterminate = indeterminate; setNeedsDisplay(true); }

void ProgressIndicator::setDoubleValue(double value)
{
    m_value = value;
    setNeedsDisplay(true);
}

void ProgressIndicator::startAnimation()
{
    // A repeated start keeps the running timer and its phase; going on would replace m_timer
    // without invalidating the old one.
    if (m_animating)
        return;
    m_animating = true;
    m_animationStart = animationClock().now();
    m_timer = dispatch::Timer::scheduled(dispatch::Seconds(1.0 / 30), true, [this](dispatch::Timer&) { setNeedsDisplay(true); });
    setNeedsDisplay(true);
}

void ProgressIndicator::stopAnimation()
{
    if (!m_animating)
        return;
    m_animating = false;
    if (m_timer)
        std::static_pointer_cast<dispatch::Timer>(m_timer)->invalidate();
    m_timer.reset();
    setNeedsDisplay(true);
}

void ProgressIndicator::drawRect(const Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (!context || (!m_animating && !m_displayedWhenStopped))
        return;
    Rect b = bounds();
    Color track = Color::fromBytes(0xD8, 0xD8, 0xD8);
    Color fill = Color::fromBytes(0x28, 0xAF, 0xFA);
    // The fraction of the current one-second cycle: 2.75 seconds after the start gives 0.75. A
    // stopped indicator stays at phase 0.
    double phase = m_animating ? std::fmod(animationClock().now() - m_animationStart, 1.0) : 0;
    if (m_style == Style::Spinning) {
        // Twelve spokes, the brightest one moving round once a second.
        double radius = std::min(b.width(), b.height()) / 2;
        for (int i = 0; i < 12; ++i) {
            double angle = 2 * M_PI * i / 12;
            // Phase 0.75 gives lead 9, so spoke 9 gets alpha 1 and the others 0.25 + 0.75 * 0.3 =
            // 0.475. Adding 12 below keeps the remainder from going negative when i exceeds lead.
            int lead = int(phase * 12);
            double alpha = 0.25 + 0.75 * (((lead - i + 12) % 12) == 0 ? 1 : 0.3);
            graphics::Point inner { b.midX() + std::cos(angle) * radius * 0.45, b.midY() + std::sin(angle) * radius * 0.45 };
            graphics::Point outer { b.midX() + std::cos(angle) * radius * 0.95, b.midY() + std::sin(angle) * radius * 0.95 };
            graphics::Path spoke;
            spoke.moveTo(inner);
            spoke.lineTo(outer);
            context->strokePath(spoke, Color::fromBytes(0x80, 0x80, 0x80, alpha), std::max(1.0, radius * 0.15));
        }
        return;
    }
    Rect bar { b.minX(), b.midY() - 3, b.width(), 6 };
    context->fillPath(graphics::Path::roundedRect(bar, 3, 3), track);
    if (m_indeterminate) {
        double width = bar.width() / 4;
        // The block starts just outside the left end and leaves past the right, so its wrap is
        // unseen under the clip. With a 200-point bar it is 50 wide and its offset runs from -50
        // towards 200, passing 75 at phase 0.5. At phase 0 only the track shows.
        double x = bar.minX() + (bar.width() + width) * phase - width;
        context->saveGState();
        context->clipToPath(graphics::Path::roundedRect(bar, 3, 3));
        context->fillRect({ x, bar.minY(), width, bar.height() }, fill);
        context->restoreGState();
    } else {
        double span = m_maxValue - m_minValue;
        // An empty or reversed range counts as no progress, which also avoids dividing by zero.
        // With a range of 20 to 120, a value of 45 fills 0.25 and one of 150 fills the whole bar.
        double fraction = span > 0 ? std::clamp((m_value - m_minValue) / span, 0.0, 1.0) : 0;
        if (fraction > 0)
            context->fillPath(graphics::Path::roundedRect({ bar.minX(), bar.minY(), bar.width() * fraction, bar.height() }, 3, 3), fill);
    }
}

} // namespace appkit
