#include "platform/graphics/ImageStretchable.h"

#include <algorithm>
#include <cmath>

namespace graphics {

using graphics::Rect;

namespace {

// Rounds halves away from zero, as the platform's rounding of rectangles does.
double roundPoint(double v) { return std::round(v); }

// Shrinks the pair (a, b) in proportion so that a + b fits `limit` (and neither is negative).
void fitPair(double& a, double& b, double limit)
{
    a = std::max(0.0, a);
    b = std::max(0.0, b);
    limit = std::max(0.0, limit);
    if (a + b > limit && a + b > 0) {
        double scale = limit / (a + b);
        a *= scale;
        b *= scale;
    }
}

} // namespace

void drawInRect(const graphics::Image& image, graphics::Context& context, const Rect& rect, TMEdgeInsets insets)
{
    const double X = roundPoint(rect.minX()), Y = roundPoint(rect.minY());
    const double W = roundPoint(rect.width()), H = roundPoint(rect.height());
    const double w = image.size().width, h = image.size().height;
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0)
        return;

    // Source insets fit the image; destination insets fit the rectangle.
    double sT = insets.top, sL = insets.left, sB = insets.bottom, sR = insets.right;
    fitPair(sL, sR, w);
    fitPair(sB, sT, h);
    double dT = sT, dL = sL, dB = sB, dR = sR;
    fitPair(dL, dR, W);
    fitPair(dB, dT, H);

    // Pieces are laid out with y growing upward from the rectangle's bottom edge; in a flipped
    // context they are mirrored so that the image still appears upright.
    auto draw = [&](Rect source, Rect destination) {
        if (source.width() <= 0 || source.height() <= 0 || destination.width() <= 0 || destination.height() <= 0)
            return;
        if (context.isFlipped())
            destination.origin.y = Y + H - (destination.minY() - Y) - destination.height();
        context.drawImage(image, destination, source, graphics::CompositeOperation::SourceOver, 1.0);
    };

    const double midSourceW = std::max(0.0, w - sL - sR), midSourceH = std::max(0.0, h - sT - sB);
    const double midW = std::max(0.0, W - dL - dR), midH = std::max(0.0, H - dT - dB);

    // Corners at their size (shrunk only when they cannot fit).
    draw({ 0, 0, sL, sB }, { X, Y, dL, dB });
    draw({ 0, h - sT, sL, sT }, { X, Y + H - dT, dL, dT });
    draw({ w - sR, h - sT, sR, sT }, { X + W - dR, Y + H - dT, dR, dT });
    draw({ w - sR, 0, sR, sB }, { X + W - dR, Y, dR, dB });
    // Edges stretched along their length.
    draw({ sL, 0, midSourceW, sB }, { X + dL, Y, midW, dB });
    draw({ sL, h - sT, midSourceW, sT }, { X + dL, Y + H - dT, midW, dT });
    draw({ 0, sB, sL, midSourceH }, { X, Y + dB, dL, midH });
    draw({ w - sR, sB, sR, midSourceH }, { X + W - dR, Y + dB, dR, midH });
    // The centre, taken 2 points in from the top and bottom edge pieces.
    draw({ sL, sB + 2, midSourceW, std::max(0.0, midSourceH - 4) }, { X + dL, Y + dB, midW, midH });
}

} // namespace graphics
