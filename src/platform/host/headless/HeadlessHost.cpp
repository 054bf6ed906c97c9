/*
 * Runs appkit windows without a display: each window draws into a cairo image in memory, and input
 * is made by functions that build an event and send it to the window. install registers the
 * backend factory with a scale. snapshot has the window draw, then returns a copy of the pixels,
 * which writePng and pixelAt use. Event locations are in window points, while pixelAt counts image
 * pixels.
 */
#include "platform/host/headless/HeadlessHost.h"

#include "platform/graphics/Context.h"

#include <cairo.h>
#include <glib.h>

#include <cmath>

namespace host::headless {

using appkit::Event;
using appkit::EventType;
using appkit::Window;

namespace {

int pixels(double points) { return std::max(1, int(std::ceil(points - 1e-9))); }

class HeadlessBackend : public appkit::WindowBackend {
public:
    HeadlessBackend(Window& window, double scale) : m_window(window), m_scale(scale) {}
    ~HeadlessBackend() override
    {
        if (m_surface)
            cairo_surface_destroy(m_surface);
    }
    void show() override {}
    void hide() override {}
    // Drops the surface only when its size in pixels changes, so a mere move keeps what was drawn.
    // At scale 2, going from 100.3 to 100.4 points wide stays at 201 pixels and keeps it; going
    // from 100 to 100.3 does not. The next surface() call makes the new one.
    void frameChanged() override
    {
        graphics::Size size = m_window.frame().size;
        if (m_surface && cairo_image_surface_get_width(m_surface) == pixels(size.width * m_scale)
            && cairo_image_surface_get_height(m_surface) == pixels(size.height * m_scale))
            return;
        if (m_surface)
            cairo_surface_destroy(m_surface);
        m_surface = nullptr;
    }
    // Nothing is scheduled here: drawing waits until a snapshot is asked for.
    void invalidate(const graphics::Rect&) override {}
    double backingScaleFactor() const override { return m_scale; }

    cairo_surface_t* surface()
    {
        graphics::Size size = m_window.frame().size;
        if (!m_surface) {
            m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(size.width * m_scale), pixels(size.height * m_scale));
            cairo_surface_set_device_scale(m_surface, m_scale, m_scale);
            // A new surface is blank, so the whole window is marked for drawing; snapshot does not
            // ask for a full redraw of this surface.
            m_window.invalidateRect({ 0, 0, size.width, size.height });
        }
        return m_surface;
    }

private:
    Window& m_window;
    double m_scale;
    cairo_surface_t* m_surface = nullptr;
};

void drawInto(cairo_surface_t* surface, Window& window, bool everything)
{
    cairo_t* cr = cairo_create(surface);
    {
        // The user space is in points; the surface's device scale turns them into pixels.
        double scaleX = 1, scaleY = 1;
        cairo_surface_get_device_scale(surface, &scaleX, &scaleY);
        // The height comes from the surface, not the window, so that the bottom-left origin falls
        // on the last pixel row: 201 pixels at scale 2 make 100.5 points. The inner block ends the
        // context before `cr` is destroyed.
        graphics::Context context(cr, graphics::Context::Origin::BottomLeft, cairo_image_surface_get_height(surface) / scaleY);
        graphics::Size size = window.frame().size;
        if (everything)
            window.drawInto(context, graphics::Rect { 0, 0, size.width, size.height });
        else
            window.drawInto(context);
    }
    cairo_destroy(cr);
    // Finishes pending drawing before the pixels are read.
    cairo_surface_flush(surface);
}

Event mouseEvent(Window& window, EventType type, graphics::Point location, int clickCount, uint32_t modifiers)
{
    Event event;
    event.type = type;
    event.locationInWindow = location;
    event.clickCount = clickCount;
    event.modifierFlags = modifiers;
    event.window = &window;
    // GLib's monotonic clock counts microseconds; the event gets seconds.
    event.timestamp = g_get_monotonic_time() / 1e6;
    return event;
}

} // namespace

void install(double scaleFactor)
{
    // Written as a negation so that NaN, like zero and negative values, falls back to 1.
    if (!(scaleFactor > 0))
        scaleFactor = 1;
    // The scale is copied into the factory, so a later install does not change backends already
    // made.
    appkit::setWindowBackendFactory([scaleFactor](Window& window) { return std::make_unique<HeadlessBackend>(window, scaleFactor); });
}

graphics::Image snapshot(Window& window)
{
    cairo_surface_t* surface = nullptr;
    // A window with another backend, or none, is drawn in full on a temporary surface at one pixel
    // per point.
    if (auto* backend = dynamic_cast<HeadlessBackend*>(window.backend())) {
        surface = backend->surface();
        drawInto(surface, window, false);
        // The backend keeps its surface for the next snapshot. This extra reference balances the
        // destroy at the end, which both branches share.
        cairo_surface_reference(surface);
    } else {
        graphics::Size size = window.frame().size;
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(size.width), pixels(size.height));
        drawInto(surface, window, true);
    }
    // The image gets its own copy, so that later drawing does not change it.
    graphics::Image image = graphics::Image::drawn({ double(cairo_image_surface_get_width(surface)), double(cairo_image_surface_get_height(surface)) },
                                                   [&](graphics::Context& context) {
                                                       cairo_t* cr = context.cairo();
                                                       // Drops the transform the context came with, so that
                                                       // the copy starts at the image's top-left pixel.
                                                       cairo_identity_matrix(cr);
                                                       // One image pixel per surface pixel, whatever its scale.
                                                       double scaleX = 1, scaleY = 1;
                                                       cairo_surface_get_device_scale(surface, &scaleX, &scaleY);
                                                       // Cairo measures a source surface in its scaled
                                                       // units: 200 pixels at scale 2 count as 100 wide.
                                                       // Scaling by 2 brings them back to 200 image pixels.
                                                       cairo_scale(cr, scaleX, scaleY);
                                                       // Replaces the destination, alpha included, instead
                                                       // of blending over it.
                                                       cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                                                       cairo_set_source_surface(cr, surface, 0, 0);
                                                       cairo_paint(cr);
                                                   });
    cairo_surface_destroy(surface);
    return image;
}

bool writePng(Window& window, const std::filesystem::path& path) { return snapshot(window).writePng(path); }

// Each call draws and copies the whole window; to test many pixels, take one snapshot and read
// from that.
graphics::Color pixelAt(Window& window, int x, int y) { return snapshot(window).pixelAt(x, y); }

void mouseDown(Window& window, graphics::Point location, int clickCount, uint32_t modifiers)
{
    window.sendEvent(mouseEvent(window, EventType::LeftMouseDown, location, clickCount, modifiers));
}

void mouseDragged(Window& window, graphics::Point location, uint32_t modifiers)
{
    window.sendEvent(mouseEvent(window, EventType::LeftMouseDragged, location, 1, modifiers));
}

void mouseUp(Window& window, graphics::Point location, int clickCount, uint32_t modifiers)
{
    window.sendEvent(mouseEvent(window, EventType::LeftMouseUp, location, clickCount, modifiers));
}

void mouseMoved(Window& window, graphics::Point location)
{
    window.sendEvent(mouseEvent(window, EventType::MouseMoved, location, 0, 0));
}

// Sends the press and the release at the same point, with no move or drag between them.
void click(Window& window, graphics::Point location)
{
    mouseDown(window, location);
    mouseUp(window, location);
}

// Sends the press alone, with no key-up after it. Unlike the mouse events, it leaves the timestamp
// at the event's default.
void keyDown(Window& window, uint16_t keyCode, const std::string& characters, uint32_t modifiers)
{
    Event event;
    event.type = EventType::KeyDown;
    event.keyCode = keyCode;
    event.characters = characters;
    event.modifierFlags = modifiers;
    event.window = &window;
    window.sendEvent(event);
}

void flagsChanged(Window& window, uint32_t modifiers)
{
    Event event;
    event.type = EventType::FlagsChanged;
    event.modifierFlags = modifiers;
    event.window = &window;
    window.sendEvent(event);
}

void scrollWheel(Window& window, graphics::Point location, double deltaX, double deltaY)
{
    Event event;
    event.type = EventType::ScrollWheel;
    event.locationInWindow = location;
    event.scrollingDeltaX = deltaX;
    event.scrollingDeltaY = deltaY;
    event.window = &window;
    window.sendEvent(event);
}

// Sends one key press for each code point, so "é" as a single code point is one event with two
// bytes, while a separate combining accent is an event of its own. The text must be valid UTF-8,
// since the step length is read from the lead byte; an empty string sends nothing, and a null byte
// ends the typing.
void typeText(Window& window, const std::string& utf8)
{
    for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) {
        std::string character(p, size_t(g_utf8_next_char(p) - p));
        keyDown(window, appkit::KeyCode::Other, character);
    }
}

// Gives the middle of the view in window coordinates, the form that click and the other mouse
// functions take.
graphics::Point centerOf(const appkit::View& view)
{
    graphics::Rect b = view.bounds();
    return view.convertPointToView({ b.midX(), b.midY() }, nullptr);
}

} // namespace host::headless
