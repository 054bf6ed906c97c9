/*
 * Looks up a toolbar action by name and returns an image that draws its glyph on demand. Each
 * glyph is a function that paints through a few shared helpers for arcs, lines and fills, which
 * also supply the colour. One table pairs names with glyphs, and both the lookup and the list of
 * names read it, so a new image needs just a function and a table row.
 */
#include "app/NRToolbarImages.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace app {

namespace {

using graphics::Color;
using graphics::Context;
using graphics::Path;
using graphics::Point;
using graphics::Rect;

// Every glyph is drawn in a 16-point square with y growing downward, in strokes 2 points wide on
// whole-point lines where they run straight, so that straight edges fall on pixel boundaries at
// scale 1 and at scale 2 alike.
constexpr double kStroke = 2;

Color ink() { return Color::fromBytes(0x2E, 0x34, 0x36); }

// Appends an arc of a circle from angle `from` to angle `to` (degrees, clockwise on the screen:
// 0 points right, 90 down) as cubic curves of at most a quarter turn each.
void addArc(Path& path, Point centre, double radius, double from, double to, bool startsPath)
{
    // Adding the sine to y makes angles run clockwise, because y grows downward here.
    auto at = [&](double degrees) {
        double radians = degrees * std::numbers::pi / 180;
        return Point { centre.x + radius * std::cos(radians), centre.y + radius * std::sin(radians) };
    };
    // When this is false the path must already end at angle `from`, since the first curve
    // continues from the current point.
    if (startsPath)
        path.moveTo(at(from));
    // A sweep of 240 degrees gives 2.67, hence 3 pieces of 80. The tiny subtraction keeps an exact
    // quarter turn at one piece despite rounding, and the minimum of 1 avoids dividing by zero for
    // an empty sweep.
    int pieces = std::max(1, int(std::ceil(std::abs(to - from) / 90 - 1e-9)));
    double step = (to - from) / pieces;
    for (int i = 0; i < pieces; ++i) {
        double a = (from + step * i) * std::numbers::pi / 180;
        double b = (from + step * (i + 1)) * std::numbers::pi / 180;
        // The control points' distance along the tangents for a circular arc of (b - a).
        double k = 4.0 / 3.0 * std::tan((b - a) / 4) * radius;
        Point start = at(from + step * i);
        Point end = at(from + step * (i + 1));
        // The end point comes first, then the two control points. The first lies ahead of the
        // start along its tangent, the second behind the end along its own; for a quarter turn k
        // is about 0.552 of the radius. A sweep that runs backwards makes k negative, which turns
        // both the right way.
        path.curveTo(end, { start.x - k * std::sin(a), start.y + k * std::cos(a) }, { end.x + k * std::sin(b), end.y - k * std::cos(b) });
    }
}

Path polyline(std::initializer_list<Point> points, bool closed = false)
{
    Path path;
    bool first = true;
    for (Point point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    if (closed)
        path.close();
    return path;
}

void stroke(Context& context, const Path& path, double width = kStroke) { context.strokePath(path, ink(), width); }
void fill(Context& context, const Path& path) { context.fillPath(path, ink()); }
void fillRect(Context& context, Rect rect) { context.fillRect(rect, ink()); }

void refresh(Context& c)
{
    Path arc;
    // The arc stops at 270 degrees, the point (8, 3), which is the middle of the arrowhead's base.
    addArc(arc, { 8, 8 }, 5, 30, 270, true);
    stroke(c, arc);
    fill(c, polyline({ { 8, 0 }, { 12, 3 }, { 8, 6 } }, true));
}

void openInBrowser(Context& c)
{
    stroke(c, polyline({ { 7, 4 }, { 3, 4 }, { 3, 13 }, { 12, 13 }, { 12, 9 } }));
    stroke(c, polyline({ { 7, 9 }, { 12, 4 } }));
    // The long side's midpoint is (12, 4), exactly where the diagonal shaft ends.
    fill(c, polyline({ { 15, 1 }, { 15, 7 }, { 9, 1 } }, true));
}

void mirror(Context& c)
{
    stroke(c, Path::roundedRect({ 2, 3, 6, 11 }, 1.5, 1.5));
    for (double radius : { 3.0, 6.0 }) {
        Path wave;
        // The centre's height of 8.5 is the middle of the outline, 3 + 11 / 2, so both waves sit
        // level with it.
        addArc(wave, { 9, 8.5 }, radius, -40, 40, true);
        stroke(c, wave, 1.5);
    }
}

void address(Context& c)
{
    stroke(c, Path::roundedRect({ 1, 5, 7, 6 }, 3, 3));
    stroke(c, Path::roundedRect({ 8, 5, 7, 6 }, 3, 3));
    // Bridges the two outlines, which meet at x 8, by reaching 3 points into each.
    fillRect(c, { 5, 7, 6, 2 });
}

void plugins(Context& c)
{
    fillRect(c, { 5, 1, 2, 4 });
    fillRect(c, { 9, 1, 2, 4 });
    fill(c, Path::roundedRect({ 3, 5, 10, 6 }, 2, 2));
    fillRect(c, { 7, 11, 2, 4 });
}

void device(Context& c)
{
    stroke(c, Path::roundedRect({ 4, 1, 8, 14 }, 2, 2));
    fillRect(c, { 7, 11, 2, 2 });
}

void scale(Context& c)
{
    stroke(c, Path::oval({ 2, 2, 9, 9 }));
    stroke(c, polyline({ { 10, 10 }, { 14.5, 14.5 } }), 2.5);
}

void rotate(Context& c)
{
    stroke(c, Path::roundedRect({ 2, 8, 7, 7 }, 1, 1));
    Path arc;
    // Runs from (6, 8) up to (10, 4), the middle of the arrowhead's base.
    addArc(arc, { 10, 8 }, 4, 180, 270, true);
    stroke(c, arc);
    fill(c, polyline({ { 10, 1 }, { 14, 4 }, { 10, 7 } }, true));
}

void hand(Context& c)
{
    // The fingers start at different heights but all end at y 10, 3 points inside the palm, so the
    // filled shapes merge without a gap.
    for (Rect finger : { Rect { 4, 3, 2, 7 }, Rect { 7, 1, 2, 9 }, Rect { 10, 2, 2, 8 } })
        fill(c, Path::roundedRect(finger, 1, 1));
    fill(c, Path::roundedRect({ 4, 7, 9, 8 }, 3, 3));
    fill(c, polyline({ { 1, 8 }, { 2.5, 7 }, { 6, 11 }, { 4.5, 13 } }, true));
}

void fullScreen(Context& c)
{
    stroke(c, polyline({ { 2, 6 }, { 2, 2 }, { 6, 2 } }));
    stroke(c, polyline({ { 10, 2 }, { 14, 2 }, { 14, 6 } }));
    stroke(c, polyline({ { 14, 10 }, { 14, 14 }, { 10, 14 } }));
    stroke(c, polyline({ { 6, 14 }, { 2, 14 }, { 2, 10 } }));
}

void tray(Context& c) { stroke(c, polyline({ { 2, 9 }, { 2, 14 }, { 14, 14 }, { 14, 9 } })); }

void import(Context& c)
{
    tray(c);
    // The shaft ends at y 7, where the head begins; the tip at 11 stays clear of the tray's floor
    // at 14.
    fillRect(c, { 7, 1, 2, 6 });
    fill(c, polyline({ { 4, 7 }, { 12, 7 }, { 8, 11 } }, true));
}

void share(Context& c)
{
    tray(c);
    fillRect(c, { 7, 5, 2, 6 });
    // The same head as for the import glyph, turned to point up out of the tray.
    fill(c, polyline({ { 4, 5 }, { 12, 5 }, { 8, 1 } }, true));
}

void docs(Context& c)
{
    stroke(c, polyline({ { 3, 1 }, { 10, 1 }, { 13, 4 }, { 13, 15 }, { 3, 15 } }, true));
    for (Rect line : { Rect { 5, 6, 6, 1 }, Rect { 5, 9, 6, 1 }, Rect { 5, 12, 4, 1 } })
        fillRect(c, line);
}

void console(Context& c)
{
    stroke(c, Path::roundedRect({ 1, 2, 14, 12 }, 2, 2));
    stroke(c, polyline({ { 4, 5.5 }, { 6.5, 8 }, { 4, 10.5 } }), 1.5);
    fillRect(c, { 8, 10, 4, 1.5 });
}

void serverLog(Context& c)
{
    for (double top : { 1.0, 9.0 }) {
        // The outlines end at 7 and start again at 9, so their 2-point strokes just touch at y 8.
        stroke(c, Path::roundedRect({ 2, top, 12, 6 }, 1.5, 1.5));
        fillRect(c, { 4, top + 2.5, 1, 1 });
        fillRect(c, { 7, top + 2.5, 5, 1 });
    }
}

using Glyph = void (*)(Context&);

const std::vector<std::pair<std::string, Glyph>>& glyphs()
{
    // Names are matched exactly, including the trailing colon that all but one of them carry. The
    // order of the rows is also the order in which the names are listed.
    static const std::vector<std::pair<std::string, Glyph>> table {
        { "toolbarRefresh:", refresh },
        { "toolbarOpenUrl:", openInBrowser },
        { "toolbarMirror:", mirror },
        { "toolbarMirrorAddress:", address },
        { "toolbarSnippetMenu:", plugins },
        { "toolbarDeviceSettingsMenu:", device },
        { "deviceScale", scale },
        { "orientationButtonPressed:", rotate },
        { "handButtonPressed:", hand },
        { "toolbarFullscreen:", fullScreen },
        { "toolbarImport:", import },
        { "toolbarShare:", share },
        { "toolbarDocs:", docs },
        { "toolbarShowConsole:", console },
        { "toolbarShowServerLogWindow:", serverLog },
    };
    return table;
}

} // namespace

std::optional<graphics::Image> toolbarImage(const std::string& action)
{
    for (const auto& [name, glyph] : glyphs()) {
        if (name != action)
            continue;
        // The image keeps the glyph and draws it again at each scale it is shown at.
        return graphics::Image::drawing({ kToolbarImageSide, kToolbarImageSide }, [glyph = glyph](Context& context) {
            // Turns the context so that y grows downward, as the glyph functions expect; without
            // it they would come out upside down.
            context.flipVertically(kToolbarImageSide);
            glyph(context);
        });
    }
    // An unknown action yields no image, so the caller has to check the result.
    return std::nullopt;
}

const std::vector<std::string>& toolbarImageActions()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<std::string> actions = [] {
        std::vector<std::string> names;
        for (const auto& entry : glyphs())
            names.push_back(entry.first);
        return names;
    }();
    return actions;
}

} // namespace app
