#pragma once
// The two light typefaces of the welcome window's labels, buttons and fields.

#include "platform/graphics/Font.h"

namespace welcome {

enum class FontWeight { Light, Ultralight };

// "HelveticaNeue-Light" or "HelveticaNeue-UltraLight" at `size` points (mapped to installed faces
// by graphics::Font; a face that is missing falls back to the nearest installed one).
inline graphics::Font systemFontOfSize(double size, FontWeight weight)
{
    return graphics::Font::named(weight == FontWeight::Light ? "HelveticaNeue-Light" : "HelveticaNeue-UltraLight", size);
}

} // namespace welcome
