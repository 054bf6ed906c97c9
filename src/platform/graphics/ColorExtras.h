#pragma once
// Colours from hex text (every colour of the application is written as six hex digits) and the
// random colours used to tell things apart.

#include "platform/foundation/UString.h"
#include "platform/graphics/Color.h"

#include <string_view>

namespace graphics {

// Six hex digits "RRGGBB" to an opaque colour. A seven-unit text loses its first unit (the "#" of
// "#RRGGBB"). The rest is read as one hex number: leading white space skipped, "0x" accepted,
// reading stops at the first non-hex character, no digits give black, a value beyond 32 bits
// saturates; only its low 24 bits are used.
graphics::Color colorWithHexColorString(foundation::UStringView text);
inline graphics::Color colorWithHexColorString(std::string_view utf8) { return colorWithHexColorString(foundation::fromUtf8(utf8)); }

// Each component a pseudo-random whole number from 0 to 254, over 255.
graphics::Color randomColorWithAlpha(double alpha);
// The same seed always gives the same colour.
graphics::Color randomColorWithSeed(foundation::UStringView seed, double alpha);

} // namespace graphics
