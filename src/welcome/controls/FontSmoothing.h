#pragma once
// Runs a drawing with font smoothing, sub-pixel positioning and sub-pixel quantisation switched on,
// in a saved graphics state: how the welcome window's controls draw their text.

#include "platform/graphics/Context.h"

namespace welcome {

template<typename Draw>
void drawWithFontSmoothing(Draw&& draw)
{
    graphics::Context* context = graphics::Context::current();
    if (!context) {
        draw();
        return;
    }
    context->saveGState();
    context->setShouldSmoothFonts(true);
    context->setShouldSubpixelPositionFonts(true);
    context->setShouldSubpixelQuantizeFonts(true);
    draw();
    context->restoreGState();
}

} // namespace welcome
