/*
 * Builds the unfocused-selection colour from its hex text and sets it as the graphics layer's
 * shared value.
 */
#include "app/NRColor.h"

#include "platform/graphics/ColorExtras.h"

namespace app {

graphics::Color NRColor::secondarySelectedControlColor() { return graphics::colorWithHexColorString("36363A").withAlpha(0.4); }

void NRColor::install() { graphics::setSecondarySelectedControlColor(secondarySelectedControlColor()); }

} // namespace app
