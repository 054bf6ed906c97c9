#pragma once
// An image loaded from a PNG or SVG file or drawn in code: a bitmap of premultiplied ARGB pixels,
// one per point. An SVG image, and one made with `drawing`, also keeps its drawing, so that a screen
// with more pixels per point (a scale factor of 2) gets it drawn again at that density instead of
// the bitmap enlarged.
// Copies share the pixels; an image is not changed after it is made.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace graphics {

class Context;

class Image {
public:
    // The image of the application's resources called `name`: "Images/<name>.png", then
    // "Images/<name>.svg". Loaded once and kept (main thread only). None when there is no such file.
    static std::optional<Image> named(const std::string& name);
    // A PNG or SVG file (by extension; anything else is tried as PNG).
    static std::optional<Image> fromFile(const std::filesystem::path& path);
    // A transparent image of `size` (rounded up to whole pixels) filled by `draw`, which gets a
    // context whose origin is the image's bottom-left corner and whose y grows upward.
    static Image drawn(Size size, const std::function<void(Context&)>& draw);
    // The same as `drawn`, but `draw` is kept and called again for every device scale the image
    // is drawn at, so that its edges stay sharp on a doubled screen. `draw` works in points.
    static Image drawing(Size size, std::function<void(Context&)> draw);

    Size size() const { return m_size; }
    cairo_surface_t* surface() const { return m_surface.get(); }
    // Whether the image can be drawn sharp at any scale (an SVG image or a kept drawing).
    bool isVector() const { return m_vector != nullptr; }
    // The pixels to draw with on a device of `deviceScale` pixels per point, and how many pixels
    // per point they hold: the bitmap (1) unless the image is a drawing, which is rendered once
    // per scale (in quarter steps, rounded up) and kept (main thread only).
    cairo_surface_t* surfaceForScale(double deviceScale, double& pixelsPerPoint) const;

    // The colour of the pixel at (x, y), counted from the top-left pixel; un-premultiplied.
    Color pixelAt(int x, int y) const;

    bool writePng(const std::filesystem::path& path) const;

private:
    struct Vector;
    explicit Image(std::shared_ptr<cairo_surface_t> surface, std::shared_ptr<Vector> vector = nullptr);

    std::shared_ptr<cairo_surface_t> m_surface;
    std::shared_ptr<Vector> m_vector;
    Size m_size;
};

// The colour of one pixel of an ARGB32 image surface; un-premultiplied.
Color pixelOfSurface(cairo_surface_t* surface, int x, int y);

} // namespace graphics
