#pragma once
// Nine-part image drawing: the image's borders keep their size, its edges stretch along their
// length and its centre stretches both ways, so one small image fills any rectangle.

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace graphics {

// Border widths in points, in this order: top, left, bottom, right.
struct TMEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const TMEdgeInsets&) const = default;
};

constexpr TMEdgeInsets TMEdgeInsetsMake(double top, double left, double bottom, double right)
{
    return TMEdgeInsets { top, left, bottom, right };
}

// Draws `image` into `rect` (rounded to whole points) in nine pieces with source-over at full
// opacity. The centre piece is taken 2 points in from the bottom and top edge pieces. Insets wider
// than the image, or a rectangle narrower than its side insets, are shrunk in proportion, so no
// piece is ever drawn with a negative size.
void drawInRect(const graphics::Image& image, graphics::Context& context, const graphics::Rect& rect, TMEdgeInsets insets);

} // namespace graphics
