#pragma once
// Fonts at another size: of the same family (its regular face) or of the same face.

#include "platform/graphics/Font.h"

namespace app {

// The regular face of the font's family at `size` (a bold face gives the regular one).
inline graphics::Font copyWithSize(const graphics::Font& font, double size) { return graphics::Font::named(font.regularFaceName(), size); }
// The same face at `size`.
inline graphics::Font fontWithSize(const graphics::Font& font, double size) { return font.withSize(size); }

} // namespace app
