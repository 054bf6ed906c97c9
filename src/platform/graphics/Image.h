#pragma once
// A bitmap image (premultiplied ARGB, one pixel per point) loaded from a PNG or SVG file or drawn
// in code. Copies share the pixels; an image is not changed after it is made.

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

    Size size() const { return m_size; }
    cairo_surface_t* surface() const { return m_surface.get(); }

    // The colour of the pixel at (x, y), counted from the top-left pixel; un-premultiplied.
    Color pixelAt(int x, int y) const;

    bool writePng(const std::filesystem::path& path) const;

private:
    explicit Image(std::shared_ptr<cairo_surface_t> surface);

    std::shared_ptr<cairo_surface_t> m_surface;
    Size m_size;
};

// The colour of one pixel of an ARGB32 image surface; un-premultiplied.
Color pixelOfSurface(cairo_surface_t* surface, int x, int y);

} // namespace graphics
