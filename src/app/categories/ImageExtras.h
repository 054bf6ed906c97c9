#pragma once
// An image redrawn at another size.

#include "platform/graphics/Image.h"

namespace app {

// A new image of `size` with `image` drawn scaled over all of it (source-over, full opacity).
graphics::Image imageWithSize(const graphics::Image& image, graphics::Size size);

} // namespace app
