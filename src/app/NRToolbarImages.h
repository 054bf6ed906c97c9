#pragma once
// The glyphs on the project window's toolbar items: small symbolic drawings in one dark grey, made
// in code and drawn again at the screen's scale so that they stay sharp on a doubled screen.

#include "platform/graphics/Image.h"

#include <optional>
#include <string>
#include <vector>

namespace app {

// The side of every toolbar glyph, in points.
inline constexpr double kToolbarImageSide = 16;

// The glyph of the toolbar item sending `action` ("toolbarRefresh:", ...; "deviceScale" for the
// scale pop-up); none for an action without one.
std::optional<graphics::Image> toolbarImage(const std::string& action);

// Every action that has a glyph, in the toolbar's order.
const std::vector<std::string>& toolbarImageActions();

} // namespace app
