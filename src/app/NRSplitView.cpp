#include "app/NRSplitView.h"

#include "platform/appkit/Animation.h"
#include "platform/dispatch/Timer.h"
#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace app {

graphics::Color NRSplitView::dividerColor() { return graphics::Color { 0.11, 0.12, 0.15, 1.0 }; }

appkit::View* NRSplitView::firstSubview() const { return subviews().empty() ? nullptr : subviews().front().get(); }
appkit::View* NRSplitView::lastSubview() const { return subviews().size() < 2 ? nullptr : subviews().back().get(); }

double NRSplitView::splitPosition() const
{
    View* first = firstSubview();
    return first ? first->frame().maxX() : 0;
}

void NRSplitView::setSplitPosition(double position)
{
    stopAnimation();
    moveDivider(position);
}

void NRSplitView::stopAnimation()
{
    if (auto timer = std::exchange(m_animationTimer, nullptr))
        timer->invalidate();
}

void NRSplitView::animateSplitPosition(double position, std::function<void()> completion)
{
    stopAnimation();
    double from = splitPosition();
    double start = appkit::animationClock().now();
    auto curve = appkit::TimingFunction::named(appkit::TimingFunction::Name::Default);
    std::weak_ptr<appkit::Responder> weakSelf = weakReference();
    // Steps at the display's pace; where the divider is comes from the clock, not the step count.
    m_animationTimer = dispatch::Timer::scheduled(dispatch::Seconds(1.0 / 60), true,
                                                  [weakSelf, from, position, start, curve, completion](dispatch::Timer& timer) {
        auto self = std::static_pointer_cast<NRSplitView>(weakSelf.lock());
        if (!self) {
            timer.invalidate();
            return;
        }
        double progress = std::min(1.0, (appkit::animationClock().now() - start) / kAnimationDuration);
        self->moveDivider(progress >= 1 ? position : from + (position - from) * curve.valueAt(progress));
        if (progress < 1)
            return;
        self->stopAnimation();
        if (completion)
            completion();
    });
}

void NRSplitView::moveDivider(double position)
{
    View* first = firstSubview();
    View* last = lastSubview();
    double height = bounds().height();
    if (first)
        first->setFrame({ 0, 0, position, height });
    if (last)
        last->setFrame({ position, 0, std::max(0.0, bounds().width() - position), height });
    setNeedsDisplay(true);
}

void NRSplitView::drawRect(const graphics::Rect&)
{
    // A 0-thick divider covers nothing; it is still asked to draw, as the platform's split does.
    drawDividerInRect({ splitPosition(), 0, dividerThickness(), bounds().height() });
}

void NRSplitView::drawDividerInRect(const graphics::Rect& rect)
{
    if (auto* context = graphics::Context::current(); context && !rect.isEmpty())
        context->fillRect(rect, dividerColor());
}

appkit::View* NRSplitView::hitTest(graphics::Point pointInSuperview)
{
    if (isHidden() || !frame().contains(pointInSuperview))
        return nullptr;
    // A split inside this one whose divider is under the point takes the drag: where two
    // dividers meet (a closed layer panel) each keeps the half of its zone on its own side.
    View* inner = View::hitTest(pointInSuperview);
    if (inner != this && dynamic_cast<NRSplitView*>(inner))
        return inner;
    double x = pointInSuperview.x - frame().minX();
    if (lastSubview() && std::abs(x - splitPosition()) <= kDividerHitHalfWidth)
        return this;
    return inner;
}

void NRSplitView::mouseDown(const appkit::Event& event)
{
    graphics::Point point = convertPointFromView(event.locationInWindow, nullptr);
    if (!lastSubview() || std::abs(point.x - splitPosition()) > kDividerHitHalfWidth) {
        View::mouseDown(event);
        return;
    }
    m_dragging = true;
    m_grabOffset = point.x - splitPosition();
}

void NRSplitView::mouseDragged(const appkit::Event& event)
{
    if (m_dragging)
        dragTo(event);
    else
        View::mouseDragged(event);
}

void NRSplitView::mouseUp(const appkit::Event& event)
{
    if (m_dragging) {
        dragTo(event);
        m_dragging = false;
        return;
    }
    View::mouseUp(event);
}

void NRSplitView::dragTo(const appkit::Event& event)
{
    double proposed = convertPointFromView(event.locationInWindow, nullptr).x - m_grabOffset;
    double position = proposed;
    auto delegate = m_delegate.lock();
    double minimum = 0;
    double maximum = bounds().width();
    if (delegate) {
        position = delegate->constrainSplitPosition(*this, proposed);
        minimum = delegate->constrainMinCoordinate(*this, minimum);
        maximum = delegate->constrainMaxCoordinate(*this, maximum);
    }
    // The bounds win over the position rule, as the platform's split applies them last; a
    // maximum below the minimum (a window narrower than both) leaves the minimum.
    position = std::max(minimum, std::min(position, maximum));
    if (position != splitPosition())
        setSplitPosition(position);
}


void NRSplitView::resizeSubviewsWithOldSize(graphics::Size oldSize)
{
    if (auto delegate = m_delegate.lock(); delegate && delegate->resizeSubviewsWithOldSize(*this, oldSize))
        return;
    double position = std::min(splitPosition(), bounds().width());
    moveDivider(position);
}

} // namespace app
