/*
 * Turns widths into divider positions without touching a view. A resize first decides which sides
 * take part, moves the divider by all, half or none of the change, and then applies the same
 * snapping rule as a drag. The functions keep no state, so the caller must store the returned
 * alternation flag and pass it to the next resize.
 */
#include "app/NRSplitRules.h"

#include <cmath>

namespace app::split {

double minCoordinate(Which which)
{
    switch (which) {
    case Which::Main: return kMainMinimum;
    case Which::Editor: return kEditorMinimum;
    case Which::Other: break;
    }
    return 0;
}

double maxCoordinate(Which which, double boundsWidth)
{
    switch (which) {
    // Below a width of 740 this drops under the main minimum: 700 gives 500, less than 540.
    case Which::Main: return boundsWidth - kPreviewMinimum;
    case Which::Editor: return boundsWidth;
    case Which::Other: break;
    }
    return 0;
}

PositionAnswer constrainSplitPosition(Which which, double proposed, double leftSideWidth, bool layerPanelAnimating)
{
    if (which == Which::Other || layerPanelAnimating)
        return { proposed };
    if (which == Which::Editor) {
        // With a left side of 800, a proposed 720 leaves 80 and snaps to 700, while 760 leaves 40
        // and closes the panel at 800. A proposal past the edge makes this negative and closes it
        // too.
        double rest = leftSideWidth - proposed;
        if (rest < kLayerPanelSnap) {
            // Close to the edge the panel snaps to its smallest width; closer still it closes.
            if (rest >= kLayerPanelClose)
                return { leftSideWidth - kLayerPanelSnap, true };
            return { std::floor(leftSideWidth), true };
        }
    }
    return { std::floor(proposed) };
}

Participation subviewsTakingPart(Which which, const ResizeWidths& widths)
{
    // Negative when the old widths no longer fit the new frame, so the sides have to shrink.
    double slack = widths.frameWidth - (widths.firstWidth + widths.lastWidth);
    switch (which) {
    case Which::Editor:
        if (slack >= 0)
            return { true, false }; // the editor takes the growth, the layer panel keeps its width
        if (widths.firstWidth > kEditorMinimum)
            return { true, false };
        return { false, true };
    case Which::Main:
        if (slack >= 0)
            return { true, true };
        if (widths.firstWidth <= kMainMinimum)
            return { false, true };
        if (widths.lastWidth > kPreviewMinimum)
            return { true, true };
        return { true, false };
    case Which::Other: break;
    }
    return { true, true };
}

ResizeResult resize(Which which, double oldWidth, const ResizeWidths& widths, bool centerSplitViewFloored, double leftSideWidth,
                    bool layerPanelAnimating)
{
    double delta = widths.frameWidth - oldWidth;
    double half = 0.5 * delta;
    // An odd whole number of points cannot be halved: the extra point goes alternately to each side.
    if (static_cast<long long>(std::trunc(delta)) % 2 != 0) {
        // For a change of 5 the halves are 2.5 and then 3.5, which move a whole-number divider by
        // 2 and then 3 once floored.
        if (centerSplitViewFloored)
            half += 1.0;
        // Flips on an odd change even when only one side takes part.
        centerSplitViewFloored = !centerSplitViewFloored;
    }
    Participation part = subviewsTakingPart(which, widths);
    double position = widths.firstWidth;
    if (part.first && part.last)
        position += half;
    else if (part.first)
        position += delta;
    PositionAnswer answer = constrainSplitPosition(which, position, leftSideWidth, layerPanelAnimating);
    return { answer.position, centerSplitViewFloored, answer.updatesLayerPanelButton };
}

double evenWindowWidth(double width)
{
    // For example, 801.5 has the odd whole part 801 and becomes 800.5.
    double whole = std::trunc(width);
    if (static_cast<long long>(whole) % 2 != 0)
        return width - 1;
    return width;
}

} // namespace app::split
