/*
 * Tries the position below the word first, flips above if needed, lays out the two panes, then
 * corrects list, height and position when there is no description.
 */
#include "editor/QKAutoCompletePlacement.h"

#include <cmath>

namespace editor {

QKAutoCompletePlacement placeAutoCompleteWindow(const QKAutoCompletePlacementInput& in)
{
    const graphics::Rect& s = in.wordOnScreen;
    const double W = in.contentSize.width;
    const double H = in.contentSize.height;
    const double b = in.borderWidth;
    const double d = in.descriptionHeight;

    QKAutoCompletePlacement out;
    const double x = s.minX() + in.textContainerOrigin.x - 10 - in.windowOffset.x;
    const double yBelow = std::ceil(s.minY() + in.textContainerOrigin.y - in.windowOffset.y - H - s.height());
    double y = yBelow;
    // Adding H and the word's height back cancels their subtraction: with a word at y 100, 20
    // high, H 150, font 12 and no offsets, -70 becomes 112.
    out.above = yBelow < 0;
    if (out.above)
        y = yBelow + in.fontPointSize + H + s.height();

    if (out.above) {
        out.descriptionFrame = { 0, H - d, W, b + d };
        out.listFrame = { 0, b, W, H - d };
    } else {
        out.descriptionFrame = { 0, 0, W, b + d };
        out.listFrame = { 0, b + d, W, H - d };
    }

    double height = H;
    // Above the word, y stays: the bottom edge is the one facing the word.
    if (!in.hasDescription) {
        height -= d;
        out.listFrame.origin.y = b;
        if (!out.above)
            y += d;
    }
    out.windowFrame = graphics::Rect { x, y, W, height + 2 * b }.integral();
    return out;
}

} // namespace editor
