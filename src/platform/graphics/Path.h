#pragma once
// A path of move, line, cubic-curve and close elements, as the platform's Bézier path holds it.

#include "platform/graphics/Geometry.h"

#include <vector>

typedef struct _cairo cairo_t;

namespace graphics {

class Path {
public:
    enum class ElementType { MoveTo, LineTo, CurveTo, Close };
    struct Element {
        ElementType type;
        Point points[3] {}; // MoveTo/LineTo use points[0]; CurveTo: two controls, then the end
        bool operator==(const Element& o) const
        {
            return type == o.type && points[0] == o.points[0] && points[1] == o.points[1] && points[2] == o.points[2];
        }
    };

    static Path rect(const Rect& rect);
    // A rectangle with corners rounded by ellipse quadrants of radii `rx` and `ry`, each clamped to
    // half the rectangle's side.
    static Path roundedRect(const Rect& rect, double rx, double ry);
    static Path oval(const Rect& rect);

    void moveTo(Point p) { m_elements.push_back({ ElementType::MoveTo, { p } }); }
    void lineTo(Point p) { m_elements.push_back({ ElementType::LineTo, { p } }); }
    void curveTo(Point end, Point control1, Point control2) { m_elements.push_back({ ElementType::CurveTo, { control1, control2, end } }); }
    void close() { m_elements.push_back({ ElementType::Close, {} }); }

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    bool operator==(const Path&) const = default;

    // Appends the elements to the current path of `cr`.
    void addTo(cairo_t* cr) const;

private:
    std::vector<Element> m_elements;
};

} // namespace graphics
