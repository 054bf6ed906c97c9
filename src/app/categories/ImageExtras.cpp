/*
 * Redraws an image into a rectangle of the wanted size, stretching it when the proportions differ.
 */
#include "app/categories/ImageExtras.h"

#include "platform/graphics/Context.h"

namespace app {

graphics::Image imageWithSize(const graphics::Image& image, graphics::Size size)
{
    return graphics::Image::drawn(size, [&](graphics::Context& context) {
        context.drawImage(image, { 0, 0, size.width, size.height });
    });
}

} // namespace app
