/*
 * Computes window frames from the frame of the screen that holds a given rectangle. One function
 * moves a window and keeps its size; the other may shrink it first. Both round the origin to whole
 * units.
 */
#include "platform/appkit/WindowPlacement.h"

#include "platform/appkit/Window.h"
#include "platform/appkit/WindowBackend.h"

#include <algorithm>
#include <cmath>

namespace appkit {

using graphics::Rect;

void centerOver(Window& window, const Window* other)
{
    if (!other || other == &window || !other->isVisible()) {
        window.center();
        return;
    }
    Rect over = other->frame();
    Rect own = window.frame();
    Rect screen = screenFrameHolding(over);
    double x = over.midX() - own.width() / 2;
    double y = over.midY() - own.height() / 2;
    if (!screen.isEmpty()) {
        // The inner max keeps the upper bound from falling below the lower, which `std::clamp`
        // requires: 1200 wide on a screen from 0 to 1000 gives max(0, -200) = 0, so the left edge
        // stays visible.
        x = std::clamp(x, screen.minX(), std::max(screen.minX(), screen.maxX() - own.width()));
        y = std::clamp(y, screen.minY(), std::max(screen.minY(), screen.maxY() - own.height()));
    }
    window.setFrameOrigin({ std::round(x), std::round(y) });
}

void fitAndCenterOnScreen(Window& window, graphics::Size margin)
{
    Rect own = window.frame();
    Rect screen = screenFrameHolding(own);
    if (screen.isEmpty())
        return;
    // The size only ever shrinks, and stays at least 1 if the margins use up the screen: 1000 wide
    // with margin 20 allows 960.
    double width = std::min(own.width(), std::max(1.0, screen.width() - 2 * margin.width));
    double height = std::min(own.height(), std::max(1.0, screen.height() - 2 * margin.height));
    window.setFrame({ std::round(screen.midX() - width / 2), std::round(screen.midY() - height / 2), width, height });
}

} // namespace appkit
