#pragma once
// Points, sizes and rectangles in points (doubles), with the few helpers views and drawing need.
// A rectangle's origin is its minimum corner in whatever coordinate system it is given in; whether
// y grows up or down is a property of the view that owns the coordinates, not of the rectangle.

#include <algorithm>
#include <cmath>
#include <ostream>

namespace graphics {

struct Point {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const Point&) const = default;
    constexpr Point operator+(Point o) const { return { x + o.x, y + o.y }; }
    constexpr Point operator-(Point o) const { return { x - o.x, y - o.y }; }
    friend std::ostream& operator<<(std::ostream& out, Point p) { return out << "(" << p.x << ", " << p.y << ")"; }
};

struct Size {
    double width = 0;
    double height = 0;
    constexpr bool operator==(const Size&) const = default;
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    friend std::ostream& operator<<(std::ostream& out, Size s) { return out << "(" << s.width << " x " << s.height << ")"; }
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height) : origin { x, y }, size { width, height } {}

    constexpr bool operator==(const Rect&) const = default;

    constexpr double minX() const { return origin.x; }
    constexpr double minY() const { return origin.y; }
    constexpr double maxX() const { return origin.x + size.width; }
    constexpr double maxY() const { return origin.y + size.height; }
    constexpr double midX() const { return origin.x + size.width / 2; }
    constexpr double midY() const { return origin.y + size.height / 2; }
    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }
    constexpr bool isEmpty() const { return size.isEmpty(); }

    // The platform's point-in-rectangle test: the minimum edges are inside, the maximum edges not.
    constexpr bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    constexpr bool contains(const Rect& r) const
    {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    constexpr bool intersects(const Rect& r) const
    {
        return !isEmpty() && !r.isEmpty() && r.minX() < maxX() && minX() < r.maxX() && r.minY() < maxY() && minY() < r.maxY();
    }

    // Shrinks by `dx` on the left and right and by `dy` at the two other edges.
    constexpr Rect insetBy(double dx, double dy) const
    {
        return { origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy };
    }
    constexpr Rect offsetBy(double dx, double dy) const { return { origin.x + dx, origin.y + dy, size.width, size.height }; }

    Rect intersection(const Rect& r) const
    {
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        if (x1 <= x0 || y1 <= y0)
            return {};
        return { x0, y0, x1 - x0, y1 - y0 };
    }
    Rect unionWith(const Rect& r) const
    {
        if (isEmpty())
            return r;
        if (r.isEmpty())
            return *this;
        double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
        return { x0, y0, x1 - x0, y1 - y0 };
    }
    // The smallest rectangle with whole-number edges that holds this one.
    Rect integral() const
    {
        double x0 = std::floor(minX()), y0 = std::floor(minY());
        return { x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0 };
    }

    friend std::ostream& operator<<(std::ostream& out, const Rect& r) { return out << "{" << r.origin << ", " << r.size << "}"; }
};

// A 2-D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform translation(double dx, double dy) { return { 1, 0, 0, 1, dx, dy }; }
    static constexpr AffineTransform scale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    static AffineTransform rotation(double radians)
    {
        double cs = std::cos(radians), sn = std::sin(radians);
        return { cs, sn, -sn, cs, 0, 0 };
    }

    constexpr Point apply(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    // This transform followed by `then`.
    constexpr AffineTransform concat(const AffineTransform& then) const
    {
        return { a * then.a + b * then.c, a * then.b + b * then.d, c * then.a + d * then.c, c * then.b + d * then.d,
                 tx * then.a + ty * then.c + then.tx, tx * then.b + ty * then.d + then.ty };
    }
    AffineTransform inverted() const
    {
        double det = a * d - b * c;
        if (det == 0)
            return {};
        return { d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det };
    }
    // The bounding box of the rectangle's four transformed corners.
    Rect apply(const Rect& r) const
    {
        Point p[4] = { apply(r.origin), apply(Point { r.maxX(), r.minY() }), apply(Point { r.minX(), r.maxY() }), apply(Point { r.maxX(), r.maxY() }) };
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const Point& q : p) {
            x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
        }
        return { x0, y0, x1 - x0, y1 - y0 };
    }
    constexpr bool flipsY() const { return a * d - b * c < 0; }
};

} // namespace graphics
