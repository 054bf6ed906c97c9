/*
 * Wraps a borrowed Cairo context and keeps a small state of its own beside Cairo's: the direction
 * of y, the layer opacity and the font switches. Saving and restoring move both stacks together,
 * so the two must stay paired. Fills, strokes and images fold the layer opacity into what they
 * paint, and images first enter an upright local space so that they come out the right way up in
 * either direction.
 */
#include "platform/graphics/Context.h"

#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

#include <cairo.h>

#include <cmath>

namespace graphics {

namespace {
// One pointer per thread, so a scope opened on one thread is not seen by another.
thread_local Context* g_current = nullptr;

cairo_operator_t cairoOperator(CompositeOperation operation)
{
    switch (operation) {
    case CompositeOperation::Copy: return CAIRO_OPERATOR_SOURCE;
    case CompositeOperation::Clear: return CAIRO_OPERATOR_CLEAR;
    case CompositeOperation::SourceOver: break;
    }
    return CAIRO_OPERATOR_OVER;
}
} // namespace

Context::Context(cairo_t* cr, Origin origin, double height)
    : m_cr(cr)
{
    // Maps y to `height` - y: with a height of 100, y = 10 lands 90 below the top edge. The
    // default state is flipped, matching Cairo's own downward y, so TopLeft needs no change.
    if (origin == Origin::BottomLeft) {
        cairo_translate(m_cr, 0, height);
        cairo_scale(m_cr, 1, -1);
        m_state.flipped = false;
    }
}

Context* Context::current() { return g_current; }

// Remembers the outer context before replacing it, so scopes can nest; they must end in reverse
// order of their creation.
Context::CurrentScope::CurrentScope(Context& context) : m_previous(g_current) { g_current = &context; }
Context::CurrentScope::~CurrentScope() { g_current = m_previous; }

void Context::saveGState()
{
    cairo_save(m_cr);
    m_saved.push_back(m_state);
}

void Context::restoreGState()
{
    // A restore without a matching save is ignored, as Cairo would otherwise put its context into
    // an error state.
    if (m_saved.empty())
        return;
    cairo_restore(m_cr);
    m_state = m_saved.back();
    m_saved.pop_back();
}

void Context::translate(double dx, double dy) { cairo_translate(m_cr, dx, dy); }

void Context::scale(double sx, double sy)
{
    cairo_scale(m_cr, sx, sy);
    if (sy < 0)
        m_state.flipped = !m_state.flipped;
}

void Context::flipVertically(double height)
{
    cairo_translate(m_cr, 0, height);
    cairo_scale(m_cr, 1, -1);
    m_state.flipped = !m_state.flipped;
}

void Context::clipToRect(const Rect& rect)
{
    // Cairo's current path is not part of its saved state, so leftovers must be dropped before
    // building a new one. The clip intersects with the one in force and can be widened again only
    // by restoring a state.
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_clip(m_cr);
}

void Context::clipToPath(const Path& path)
{
    cairo_new_path(m_cr);
    path.addTo(m_cr);
    cairo_clip(m_cr);
}

void Context::setSource(const Color& color)
{
    cairo_set_source_rgba(m_cr, color.red, color.green, color.blue, color.alpha * m_state.alpha);
}

void Context::fillRect(const Rect& rect, const Color& color, CompositeOperation operation)
{
    // Keeps the operator from leaking into later drawing. Cairo's own save is enough, since
    // `m_state` does not change here.
    cairo_save(m_cr);
    cairo_set_operator(m_cr, cairoOperator(operation));
    setSource(color);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void Context::fillPath(const Path& path, const Color& color)
{
    setSource(color);
    cairo_new_path(m_cr);
    path.addTo(m_cr);
    cairo_fill(m_cr);
}

void Context::strokePath(const Path& path, const Color& color, double lineWidth)
{
    setSource(color);
    cairo_set_line_width(m_cr, lineWidth);
    cairo_new_path(m_cr);
    path.addTo(m_cr);
    cairo_stroke(m_cr);
}

void Context::beginUprightBox(const Rect& rect)
{
    saveGState();
    // The top edge is `minY` when y grows downward and `maxY` when it grows upward. For a
    // rectangle from y = 10 to 30 in upward space, local y = 5 is 25 outside.
    if (m_state.flipped) {
        cairo_translate(m_cr, rect.minX(), rect.minY());
    } else {
        cairo_translate(m_cr, rect.minX(), rect.maxY());
        cairo_scale(m_cr, 1, -1);
        m_state.flipped = true;
    }
}

double Context::deviceScale() const
{
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cr, &matrix);
    // The square root of the determinant is the mean scale, unaffected by rotation or mirroring:
    // doubling both axes gives 4, hence 2.
    double userScale = std::sqrt(std::abs(matrix.xx * matrix.yy - matrix.xy * matrix.yx));
    double surfaceX = 1, surfaceY = 1;
    cairo_surface_get_device_scale(cairo_get_group_target(m_cr), &surfaceX, &surfaceY);
    return userScale * std::max(surfaceX, surfaceY);
}

void Context::drawImage(const Image& image, const Rect& destination, std::optional<Rect> source,
                        CompositeOperation operation, double opacity)
{
    Size imageSize = image.size();
    Rect from = source.value_or(Rect { 0, 0, imageSize.width, imageSize.height });
    // Nothing sensible can be drawn from or into an empty or inverted rectangle.
    if (from.width() <= 0 || from.height() <= 0 || destination.width() <= 0 || destination.height() <= 0)
        return;
    // Pixels made for the destination's density, `k` of them per point of the image.
    double k = 1;
    cairo_surface_t* pixels = image.surfaceForScale(deviceScale(), k);
    // The source rectangle counts y from the image's bottom edge; its pixel rows count from the top.
    double top = imageSize.height - from.maxY();
    // With an image 10 points tall, a source from y = 2 to 5 and `k` = 2, the piece starts at
    // pixel row 10 and is 6 rows tall.
    cairo_surface_t* piece = cairo_surface_create_for_rectangle(pixels, from.minX() * k, top * k, from.width() * k, from.height() * k);

    beginUprightBox(destination);
    // From here one unit is one pixel of the piece, so its full pixel size covers the destination
    // exactly.
    cairo_scale(m_cr, destination.width() / (from.width() * k), destination.height() / (from.height() * k));
    cairo_set_operator(m_cr, cairoOperator(operation));
    cairo_set_source_surface(m_cr, piece, 0, 0);
    // Clamp sampling to the piece so that stretched pieces take no colour from their neighbours.
    cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
    // The clip bounds the paint call, which would otherwise spread the padded edge colours over
    // the whole surrounding clip.
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, 0, 0, from.width() * k, from.height() * k);
    cairo_clip(m_cr);
    cairo_paint_with_alpha(m_cr, opacity * m_state.alpha);
    // Undoes the save made by `beginUprightBox`, and with it the clip, operator and source set
    // above.
    restoreGState();
    cairo_surface_destroy(piece);
}

} // namespace graphics
