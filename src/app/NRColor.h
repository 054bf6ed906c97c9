#pragma once
// The program's colour for selections in views that are not the first responder: hex "36363A" at
// alpha 0.4. The program installs it as the platform's at start-up.

#include "platform/graphics/Color.h"

namespace app {

struct NRColor {
    static graphics::Color secondarySelectedControlColor();
    // Makes it the platform's colour for unfocused selections.
    static void install();
};

} // namespace app
