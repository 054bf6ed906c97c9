/*
 * Builds rectangles, rounded rectangles and ovals as lists of elements, and replays such a list
 * into cairo in the order it was added. The shapes share code: an oval is a rounded rectangle with
 * the largest radii, and a rounded rectangle without a radius is a plain one.
 */
#include "platform/graphics/Path.h"

#include <cairo.h>

#include <algorithm>

namespace graphics {

namespace {
// Control-point distance for a quarter ellipse drawn with one cubic curve.
constexpr double kQuarterArc = 0.5522847498;
}

Path Path::rect(const Rect& r)
{
    Path path;
    path.moveTo({ r.minX(), r.minY() });
    path.lineTo({ r.maxX(), r.minY() });
    path.lineTo({ r.maxX(), r.maxY() });
    path.lineTo({ r.minX(), r.maxY() });
    path.close();
    return path;
}

Path Path::roundedRect(const Rect& r, double rx, double ry)
{
    // Each axis is clamped by itself: a 100 by 20 rectangle with both radii 15 keeps rx at 15, but
    // ry becomes 10.
    rx = std::clamp(rx, 0.0, r.width() / 2);
    ry = std::clamp(ry, 0.0, r.height() / 2);
    if (rx == 0 || ry == 0)
        return rect(r);
    double cx = rx * kQuarterArc, cy = ry * kQuarterArc;
    Path path;
    path.moveTo({ r.minX() + rx, r.minY() });
    path.lineTo({ r.maxX() - rx, r.minY() });
    // The end point comes first in this call, then the controls. With rx = 10, cx is about 5.52,
    // which leaves the first control about 4.48 short of the corner.
    path.curveTo({ r.maxX(), r.minY() + ry }, { r.maxX() - rx + cx, r.minY() }, { r.maxX(), r.minY() + ry - cy });
    path.lineTo({ r.maxX(), r.maxY() - ry });
    path.curveTo({ r.maxX() - rx, r.maxY() }, { r.maxX(), r.maxY() - ry + cy }, { r.maxX() - rx + cx, r.maxY() });
    path.lineTo({ r.minX() + rx, r.maxY() });
    path.curveTo({ r.minX(), r.maxY() - ry }, { r.minX() + rx - cx, r.maxY() }, { r.minX(), r.maxY() - ry + cy });
    path.lineTo({ r.minX(), r.minY() + ry });
    path.curveTo({ r.minX() + rx, r.minY() }, { r.minX(), r.minY() + ry - cy }, { r.minX() + rx - cx, r.minY() });
    path.close();
    return path;
}

Path Path::oval(const Rect& r) { return roundedRect(r, r.width() / 2, r.height() / 2); }

void Path::addTo(cairo_t* cr) const
{
    for (const Element& e : m_elements) {
        switch (e.type) {
        case ElementType::MoveTo: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
        case ElementType::LineTo: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
        case ElementType::CurveTo:
            // Elements store the end point last, which is the order cairo expects.
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case ElementType::Close: cairo_close_path(cr); break;
        }
    }
}

} // namespace graphics
