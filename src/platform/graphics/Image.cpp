/*
 * Loads images from PNG and SVG files, makes them from drawing functions, and reads back or writes
 * out their pixels. Every image has a base bitmap at one pixel per point, which also fixes its
 * size. SVG documents and kept drawings carry a renderer as well, from which sharper bitmaps are
 * made when a denser destination asks for them. Copies of an image share the bitmaps and the
 * renderer.
 */
#include "platform/graphics/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Context.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <map>

namespace graphics {

namespace {

// Takes over the caller's reference, so the caller must not destroy the surface afterwards.
std::shared_ptr<cairo_surface_t> adopt(cairo_surface_t* surface)
{
    return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}

// Renders an SVG document into a bitmap of `scale` pixels per point of its intrinsic size.
cairo_surface_t* renderSvg(RsvgHandle* handle, double width, double height, double scale)
{
    // Rounding up keeps a fractional last pixel, and the minimum of 1 avoids an empty bitmap: 10.2
    // points at scale 2 give 21 pixels.
    int pixelWidth = std::max(1, static_cast<int>(std::ceil(width * scale)));
    int pixelHeight = std::max(1, static_cast<int>(std::ceil(height * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    RsvgRectangle viewport { 0, 0, width, height };
    bool rendered = rsvg_handle_render_document(handle, cr, &viewport, nullptr);
    cairo_destroy(cr);
    // On failure the surface is released here and the caller gets null; otherwise the caller owns
    // the result.
    if (!rendered) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return surface;
}

} // namespace

// A drawing kept for other scales (an SVG document or a drawing function), with the bitmaps made
// so far.
struct Image::Vector {
    // Renders the drawing at a number of pixels per point; null when it cannot.
    std::function<cairo_surface_t*(double scale)> render;
    // Whole-number keys avoid comparing fractions: 1.5 pixels per point is stored under 6.
    std::map<int, std::shared_ptr<cairo_surface_t>> bitmaps; // by pixels per point × 4
};

namespace {

// A transparent bitmap of `size` points at `scale` pixels per point, filled by `draw` in points.
cairo_surface_t* renderDrawing(Size size, double scale, const std::function<void(Context&)>& draw)
{
    // The small subtraction absorbs floating-point error: 20.0000001 still gives 20 pixels, not
    // 21.
    int width = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-6)));
    int height = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-6)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    {
        // The height comes from the rounded bitmap, not from `size`, so that y = 0 falls exactly
        // on its bottom edge. At scale 2, 10.2 points become 21 pixels, hence a height of 10.5.
        Context context(cr, Context::Origin::BottomLeft, height / scale);
        draw(context);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

} // namespace

// `surface` must be a valid image surface, since the size is read from its pixels. `m_surface` has
// to be declared before `m_size` in the class: members are initialised in declaration order, and
// the size reads the surface.
Image::Image(std::shared_ptr<cairo_surface_t> surface, std::shared_ptr<Vector> vector)
    : m_surface(std::move(surface))
    , m_vector(std::move(vector))
    , m_size { double(cairo_image_surface_get_width(m_surface.get())), double(cairo_image_surface_get_height(m_surface.get())) }
{
}

std::optional<Image> Image::fromFile(const std::filesystem::path& path)
{
    // The decoders open the file themselves and would wait on a named pipe.
    if (!foundation::FileManager::checkRegularFile(path))
        return std::nullopt;
    cairo_surface_t* surface = nullptr;
    // The comparison is exact; a file with any other extension goes to the PNG decoder.
    if (path.extension() == ".svg") {
        GError* error = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
        if (!handle) {
            if (error)
                g_error_free(error);
            return std::nullopt;
        }
        // The renderer below captures this pointer, keeping the parsed document alive for later
        // scales without reading the file again.
        std::shared_ptr<RsvgHandle> document(handle, g_object_unref);
        double width = 0, height = 0;
        // Fails when the document's size cannot be worked out in pixels, for instance with
        // percentage dimensions. The logical extent of the whole drawing is used then.
        if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
            RsvgRectangle ink {}, logical {};
            rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr);
            width = logical.width;
            height = logical.height;
        }
        surface = renderSvg(handle, width, height, 1);
        if (!surface)
            return std::nullopt;
        auto vector = std::make_shared<Vector>();
        vector->render = [document, width, height](double scale) { return renderSvg(document.get(), width, height, scale); };
        return Image(adopt(surface), std::move(vector));
    } else {
        surface = cairo_image_surface_create_from_png(path.c_str());
        // Cairo reports a failed load through an error surface, not a null pointer, so the status
        // must be checked, and the error surface still has to be released.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
    }
    if (!surface)
        return std::nullopt;
    return Image(adopt(surface));
}

std::optional<Image> Image::named(const std::string& name)
{
    // Named images live as long as the program, as the platform's image cache keeps them.
    static std::map<std::string, std::optional<Image>> cache;
    // Failed lookups are remembered too, as empty entries, so a file added later under that name
    // is not picked up. The map has no lock.
    if (auto found = cache.find(name); found != cache.end())
        return found->second;
    std::optional<Image> image;
    const foundation::Bundle& bundle = foundation::Bundle::main();
    // PNG is preferred; SVG is tried when there is no PNG or it cannot be decoded.
    for (const char* type : { "png", "svg" }) {
        if (auto path = bundle.pathForResource(name, type, "Images")) {
            image = fromFile(*path);
            if (image)
                break;
        }
    }
    cache.emplace(name, image);
    return image;
}

Image Image::drawn(Size size, const std::function<void(Context&)>& draw)
{
    // `draw` runs once, before this returns, and is not kept, so it may refer to the caller's
    // local variables. The image has no renderer and is stretched on dense screens.
    int width = std::max(1, static_cast<int>(std::ceil(size.width)));
    int height = std::max(1, static_cast<int>(std::ceil(size.height)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    {
        Context context(cr, Context::Origin::BottomLeft, height);
        draw(context);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return Image(adopt(surface));
}

Image Image::drawing(Size size, std::function<void(Context&)> draw)
{
    auto vector = std::make_shared<Vector>();
    // The base bitmap must be made before `draw` is moved into the renderer on the next line. That
    // renderer runs `draw` again at later times, so whatever it refers to must live as long as the
    // image and its copies.
    cairo_surface_t* surface = renderDrawing(size, 1, draw);
    vector->render = [size, draw = std::move(draw)](double scale) { return renderDrawing(size, scale, draw); };
    return Image(adopt(surface), std::move(vector));
}

cairo_surface_t* Image::surfaceForScale(double deviceScale, double& pixelsPerPoint) const
{
    // Set before the early returns, so that falling back to the base bitmap comes with its own
    // density of 1.
    pixelsPerPoint = 1;
    if (!m_vector || !(deviceScale > 1.01))
        return m_surface.get();
    // Quarter steps: a window between two densities shares the bitmap of the finer one.
    int key = static_cast<int>(std::ceil(std::min(deviceScale, 8.0) * 4 - 1e-6));
    // A scale of 1.3 becomes 5.2 quarters, rounded up to key 6 and rendered at 1.5; scales above 8
    // share key 32. If rendering fails the entry stays null, and the next call tries again.
    auto& bitmap = m_vector->bitmaps[key];
    if (!bitmap) {
        cairo_surface_t* rendered = m_vector->render(key / 4.0);
        if (!rendered)
            return m_surface.get();
        bitmap = adopt(rendered);
    }
    // The bitmap's pixels per point along x: its width over the image's.
    pixelsPerPoint = cairo_image_surface_get_width(bitmap.get()) / m_size.width;
    // The pointer is borrowed: the map keeps the bitmap for as long as a copy of the image lives.
    return bitmap.get();
}

// Reads the base bitmap, so coordinates count its pixels from the top-left corner, whatever denser
// bitmaps exist.
Color Image::pixelAt(int x, int y) const { return pixelOfSurface(m_surface.get(), x, y); }

bool Image::writePng(const std::filesystem::path& path) const
{
    return cairo_surface_write_to_png(m_surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

Color pixelOfSurface(cairo_surface_t* surface, int x, int y)
{
    // Finishes pending drawing, so that the memory read below is up to date.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= width || y >= height)
        return Color::clear();
    // The stride is in bytes and can exceed four times the width, so the row is found before the
    // cast to 32-bit pixels.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    double a = ((pixel >> 24) & 0xFF) / 255.0;
    // Leaving early here also avoids dividing by zero below.
    if (a == 0)
        return Color::clear();
    // Cairo stores colours multiplied by alpha, so the division recovers the plain component:
    // 0x80800000 has alpha and red both at 128/255, which gives red 1. The cap absorbs rounding
    // above 1.
    auto channel = [&](int shift) { return std::min(1.0, ((pixel >> shift) & 0xFF) / 255.0 / a); };
    return Color { channel(16), channel(8), channel(0), a };
}

} // namespace graphics
